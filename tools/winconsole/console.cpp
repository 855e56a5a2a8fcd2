// WriteConsoleW on a console, WriteFile of UTF-8 elsewhere.
#include "tools/winconsole/console.h"

#include "cddrive/utf16.h"

namespace winconsole {

void Write(DWORD which, const std::string& utf8) {
    if (utf8.empty()) return;
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = cddrive::Utf16Of(utf8);
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    for (size_t at = 0; at < utf8.size(); at += written) {
        if (!WriteFile(handle, utf8.data() + at, static_cast<DWORD>(utf8.size() - at), &written,
                       nullptr) ||
            written == 0)
            return;
    }
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
}

std::streamsize ConsoleBuffer::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<size_t>(count));
    const size_t end = pending_.rfind('\n');
    if (end != std::string::npos) {
        Write(which_, pending_.substr(0, end + 1));
        pending_.erase(0, end + 1);
    }
    return count;
}

int ConsoleBuffer::sync() {
    Write(which_, pending_);
    pending_.clear();
    return 0;
}

} // namespace winconsole
