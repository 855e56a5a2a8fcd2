// Text out of a console tool on Windows. Text is UTF-8 throughout; a console
// gets it as UTF-16 (WriteConsoleW shows every letter whatever its code
// page), a file or a pipe gets the UTF-8 bytes as they are.
#pragma once

#include <windows.h>

#include <streambuf>
#include <string>

namespace winconsole {

// which: STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
void Write(DWORD which, const std::string& utf8);

// A stream buffer onto Write, for tools that write to std::ostream. Whole
// lines go out together, so that a character is never split between writes.
class ConsoleBuffer : public std::streambuf {
  public:
    explicit ConsoleBuffer(DWORD which) : which_(which) {}
    ~ConsoleBuffer() override { sync(); }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    DWORD which_;
    std::string pending_;
};

} // namespace winconsole
