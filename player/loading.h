// Loading a link file: opens the device once, drops the running script, parses
// the file, checks the disc and installs the script for the player.
#pragma once

#include "linkfile/parser.h"

void LoadLinkFile(const char* path);
// Sets status->code to 0 when the disc in the drive is the script's, else to 9.
void CheckDisc(const LinkScript* script, LoadStatus* status);
// The path to open for the text that the open-link request carries: a path in
// one pair of surrounding double quotes (as a file association passes it),
// blanks after the closing quote dropped, loses its quotes; any other text is
// the path as it stands. Writes at most size bytes, NUL included.
void LinkFilePath(const char* text, char* path, unsigned size);
