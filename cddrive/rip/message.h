// What the rip readers say: the record of a refusal or a warning, its one
// builder and its text, and the pieces of text every message writes the same
// way (a time on a disc, a file name in a command to run).
#pragma once

#include <cstdint>
#include <string>

namespace cddrive {

// One message of the reader: a refusal (error) or something it took in spite of
// a fault (warning). `file` is the sheet or audio file it is about; `line` is
// the sheet's line, 0 when the message is about a whole file.
struct ImageMessage {
    bool error = false;
    std::string file;
    uint32_t line = 0;
    std::string text; // says what was found and what to do
};

// The one builder of the readers' messages: line 0 for one about a whole file.
ImageMessage Message(bool error, const std::string& file, const std::string& text,
                     uint32_t line = 0);
// "file:line: error: text" (or "file: warning: text" without a line), with
// Printable's escapes.
std::string ToText(const ImageMessage& message);
// A length or a place on a disc or in a file, as every message writes it:
// "0:07.18" (minutes, seconds, frames).
std::string TimeText(uint64_t frames);
// A file name as the shell takes it, for the commands that messages give to
// run: single-quoted for a POSIX shell, double-quoted for cmd on Windows.
std::string ShellQuoted(const std::string& name);

} // namespace cddrive
