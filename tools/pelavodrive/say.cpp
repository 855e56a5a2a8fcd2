#include "tools/pelavodrive/say.h"

#include "cddrive/utf16.h"
#include "tools/winconsole/console.h"

namespace pelavodrive {

void Say(const std::string& line) {
    winconsole::Write(STD_OUTPUT_HANDLE, line + "\n");
}

void Warn(const std::string& line) {
    winconsole::Write(STD_ERROR_HANDLE, line + "\n");
}

int Fail(const std::string& text) {
    Warn("pelavodrive: " + text);
    return 1;
}

std::string SystemError(DWORD code) {
    wchar_t text[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text / sizeof text[0], nullptr);
    std::string said = cddrive::Utf8Of(text);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.'))
        said.pop_back();
    return said.empty() ? "error " + std::to_string(code) : said;
}

} // namespace pelavodrive
