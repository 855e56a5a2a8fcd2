// The light look at a file's lines: where they are, and their first words as
// the product's scanner reads them.
#include "linkfile/memorystream.h"
#include "linkfile/scanner.h"
#include "tools/linkcheck/linkcheck.h"

namespace linkcheck {

std::vector<std::string_view> SplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
        char byte = bytes[at];
        if (byte != '\r' && byte != '\n') continue;
        lines.push_back(bytes.substr(start, at - start));
        if (byte == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ++at;
        start = at + 1;
    }
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

std::string FirstWord(std::string_view text) {
    MemoryStream stream(text.data(), static_cast<uint32_t>(text.size()));
    char word[kWordSize];
    if (ReadWord(&stream, word) != 0) return "";
    return word;
}

} // namespace linkcheck
