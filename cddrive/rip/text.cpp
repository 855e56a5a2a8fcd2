// Sheet text to UTF-8, and text made printable.
#include "cddrive/rip/text.h"

#include <cstdint>
#include <cstdio>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace cddrive {
namespace {

// Windows-1252's bytes 0x80 to 0x9F; the rest are Latin-1. The five bytes it
// leaves unassigned map to the C1 controls of their value, as Windows' and
// Wine's tables map them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes one to four bytes by the size of code: 0x20AC takes the three-byte branch and becomes E2
// 82 AC. The value is not checked here, so callers must pass no surrogate and nothing past
// 0x10FFFF; Utf16ToUtf8 sorts these out first, and Cp1252ToUtf8 cannot produce them.
void AppendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 (after its byte-order mark) as UTF-8; false at the first unit that
// is no character (a lone surrogate) or a last odd byte, with where it is.
bool Utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string& out, size_t& bad) {
    // Reads two bytes without a bounds check, so each call needs at + 1 inside bytes to be
    // established first.
    const auto unit = [&](size_t at) {
        const auto a = static_cast<uint8_t>(bytes[at]), b = static_cast<uint8_t>(bytes[at + 1]);
        return static_cast<uint32_t>(bigEndian ? a << 8 | b : b << 8 | a);
    };
    for (size_t at = 0; at < bytes.size(); at += 2) {
        // Set before any check, so a failure reports the start of the character, even when its
        // second unit is the bad one.
        bad = at;
        if (at + 1 >= bytes.size()) return false;
        uint32_t code = unit(at);
        // A low surrogate is only valid straight after a high one, and the pair branch below
        // consumes it there; met here, it stands alone.
        if (code >= 0xDC00 && code < 0xE000) return false;
        if (code >= 0xD800 && code < 0xDC00) {
            if (at + 3 >= bytes.size()) return false;
            const uint32_t low = unit(at + 2);
            if (low < 0xDC00 || low >= 0xE000) return false;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the low unit; the loop's own step covers the high one.
            at += 2;
        }
        AppendUtf8(code, out);
    }
    return true;
}

// Text in the ANSI code page as UTF-8: the system's on Windows.
std::string AnsiToUtf8(std::string_view bytes) {
#if defined(_WIN32)
    const int size = static_cast<int>(bytes.size());
    // With no output buffer the call only returns the count of UTF-16 units needed. Flags of 0 let
    // it substitute for bytes the code page lacks instead of failing.
    const int wide = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (wide <= 0) return Cp1252ToUtf8(bytes);
    std::wstring units(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, units.data(), wide);
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, units.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, units.data(), wide, out.data(), length, nullptr, nullptr);
    return out;
#else
    return Cp1252ToUtf8(bytes);
#endif
}

// A character a terminal shows as it is: no C1 control (U+0085 among them),
// no line or paragraph separator.
bool ShowsAsItIs(std::string_view text, size_t at, size_t length) {
    // The length must be what Utf8CharLength returned for this position and not 0, since the bytes
    // are read unchecked.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
    if (length == 1) return byte(0) >= 0x20 && byte(0) < 0x7F;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F; C2 A0 is the first character past the
    // controls.
    if (length == 2 && byte(0) == 0xC2 && byte(1) < 0xA0) return false;
    // E2 80 A8 and E2 80 A9 are U+2028 and U+2029.
    return !(length == 3 && byte(0) == 0xE2 && byte(1) == 0x80 &&
             (byte(2) == 0xA8 || byte(2) == 0xA9));
}

} // namespace

// Needs at below text.size(), as the lead byte is read at once.
size_t Utf8CharLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    // Leads 80 to BF are continuation bytes, C0 and C1 could only start overlong forms, and F5
    // upwards would pass U+10FFFF.
    const size_t length = lead >= 0xF5   ? 0
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC2 ? 2
                                         : 0;
    // Must come before the loop, which reads all the bytes the lead promises.
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Four leads narrow the second byte's range: E0 80 would encode a value under 0x800, ED A0
    // starts U+D800, F0 80 a value under 0x10000, and F4 90 starts U+110000.
    const uint32_t second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0; // overlong, a surrogate, or past U+10FFFF
    return length;
}

std::string AnsiCodePageName() {
#if defined(_WIN32)
    return "code page " + std::to_string(GetACP()) + ", the system's ANSI code page";
#else
    return "Windows-1252, the ANSI code page of a Western Windows";
#endif
}

bool IsUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8CharLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Cannot fail, since each byte has a mapping: 0x80 becomes the three bytes of U+20AC, 0x81 the
// control U+0081, and 0xE9 the two bytes C3 A9.
std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        AppendUtf8(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte, out);
    }
    return out;
}

// The byte-order marks are tried first, then UTF-8, then ANSI, which takes whatever is left.
// UTF-16 is recognised by its mark alone. On failure text keeps what was decoded before the bad
// unit.
bool DecodeSheetText(std::string_view bytes, std::string& text, TextEncoding& encoding,
                     std::string& problem) {
    text.clear();
    const bool littleEndian = bytes.substr(0, 2) == "\xFF\xFE";
    if (littleEndian || bytes.substr(0, 2) == "\xFE\xFF") {
        encoding = littleEndian ? TextEncoding::Utf16Le : TextEncoding::Utf16Be;
        size_t bad = 0;
        if (Utf16ToUtf8(bytes.substr(2), !littleEndian, text, bad)) return true;
        // The offset in bad counts from after the two-byte mark, so 2 is added to give the
        // position in the file.
        problem = std::string("the sheet is UTF-16 (") + (littleEndian ? "little" : "big") +
                  "-endian, by its byte-order mark) but holds " + "no character at byte " +
                  std::to_string(bad + 2) + ": it is damaged or cut short; save it again as UTF-8";
        return false;
    }
    // Left in, the mark would stick to the sheet's first word, and ReadLine would not know the
    // command.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // The choice is made for the whole sheet: a single invalid sequence makes all of it ANSI.
    encoding = IsUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Ansi;
    text = encoding == TextEncoding::Utf8 ? std::string(bytes) : AnsiToUtf8(bytes);
    return true;
}

std::string Printable(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8CharLength(text, at);
        // The length test must come first, because ShowsAsItIs relies on a valid length. U+0085
        // (C2 85) comes out as \xC2\x85: the first pass escapes C2, and the next finds 85 a stray
        // continuation byte.
        if (length == 0 || !ShowsAsItIs(text, at, length)) {
            // A whole character that does not show goes byte by byte, as bad bytes do.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<uint8_t>(text[at]));
            out += escaped;
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

} // namespace cddrive
