// What the drive tool tells its user: UTF-8 text to standard output, or a
// failure to standard error.
#pragma once

#include <windows.h>

#include <string>

namespace pelavodrive {

void Say(const std::string& line);  // a line on standard output
void Warn(const std::string& line); // a line on standard error
int Fail(const std::string& text);  // "pelavodrive: text" on standard error; 1

// The system's words for an error code, or its number.
std::string SystemError(DWORD code);

} // namespace pelavodrive
