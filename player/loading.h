// Loading a link file: opens the device once, parses, checks the disc and
// installs the script.
#pragma once

void LoadLinkFile(const char* path);
