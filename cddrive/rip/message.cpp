// The rip readers' messages as records and as the lines tools print.
#include "cddrive/rip/message.h"

#include <cstdio>

#include "cddrive/rip/text.h"

namespace cddrive {

ImageMessage Message(bool error, const std::string& file, const std::string& text, uint32_t line) {
    ImageMessage message;
    message.error = error;
    message.file = file;
    message.line = line;
    message.text = text;
    return message;
}

std::string ToText(const ImageMessage& message) {
    std::string where = message.file;
    if (message.line != 0) where += ":" + std::to_string(message.line);
    return Printable(where + (message.error ? ": error: " : ": warning: ") + message.text);
}

std::string TimeText(uint64_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02u.%02u",
                  static_cast<unsigned long long>(frames / 4500),
                  static_cast<unsigned>(frames / 75 % 60), static_cast<unsigned>(frames % 75));
    return text;
}

std::string ShellQuoted(const std::string& name) {
#ifdef _WIN32
    // cmd takes single quotes as letters; a Windows file name holds no double quote.
    return "\"" + name + "\"";
#else
    std::string out = "'";
    for (char c : name)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
#endif
}

} // namespace cddrive
