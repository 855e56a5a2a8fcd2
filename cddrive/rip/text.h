// Text from rips: a sheet's bytes read as UTF-8 whatever they were written in,
// and any text (a name, a TITLE, a link file's name=) made safe to show.
//
// A sheet is UTF-8 when its bytes are valid UTF-8 (with or without a byte-order
// mark); otherwise it is in the ANSI code page: the system's on Windows, and on
// the host Windows-1252, the code page Wine gives a Western locale. So the
// host check and the driver under Wine read one sheet alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cddrive {

// What a sheet's bytes were read as.
enum class TextEncoding { Utf8, Ansi, Utf16Le, Utf16Be };

// The sheet's bytes as UTF-8, its byte-order mark left out. False with the
// reason in problem when the bytes say UTF-16 but do not hold it.
bool DecodeSheetText(std::string_view bytes, std::string& text, TextEncoding& encoding,
                     std::string& problem);

// Bytes of the valid UTF-8 character at text[at] (controls included); 0 when
// the byte there starts none (overlong forms, surrogates and past U+10FFFF
// are not valid).
size_t Utf8CharLength(std::string_view text, size_t at);
bool IsUtf8(std::string_view text);

// The ANSI code page sheets that are not UTF-8 are read in, for messages:
// "Windows-1252", or on Windows the system's ("code page 1253").
std::string AnsiCodePageName();

// Windows-1252 text as UTF-8 (its five unassigned bytes as U+FFFD).
std::string Cp1252ToUtf8(std::string_view bytes);

// The text with every byte that is not printable text (a control byte, an
// escape sequence's ESC, invalid UTF-8, a C1 control, a line separator) as
// \xNN, so that nothing a file holds reaches a terminal raw. The one escaping
// of the drive library and linkcheck.
std::string Printable(const std::string& text);

} // namespace cddrive
