// The JSON form: one object per file on one line, for editors and scripts.
#include <cstdio>

#include "cddrive/rip/text.h"

#include "tools/linkcheck/linkcheck.h"

namespace linkcheck {

namespace {

void Escaped(std::string& out, unsigned code) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", code);
    out += text;
}

const char* SeverityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

// 64 bits hold both the unsigned fields and the signed ones unchanged: an ident of 4294967295
// stays positive and an opcode of -1 stays negative.
std::string Number(int64_t value) {
    return std::to_string(value);
}

std::string StatusJson(const CheckedFile& file) {
    const LoadStatus& status = file.status;
    // Null for an opcode without a word; it then becomes JSON's bare null, and JsonString is not
    // called with it.
    const char* word = CommandWordOf(status.opcode);
    return "{\"code\": " + Number(status.code) + ", \"opcode\": " + Number(status.opcode) +
           ", \"word\": " + (word ? JsonString(word) : "null") +
           ", \"detail\": " + Number(status.detail) + ", \"line\": " + Number(file.stopLine) +
           ", \"column\": " + Number(file.stopColumn) + "}";
}

std::string CommandJson(const Command& command) {
    std::string out = "{\"line\": " + Number(command.line) +
                      ", \"word\": " + JsonString(command.word) +
                      ", \"opcode\": " + Number(command.opcode) + ", \"numbers\": [";
    // All eight numbers are written whatever the command uses, so a reader can rely on their
    // positions. They are signed here: 4294967295 in the file shows as -1.
    for (int i = 0; i < 8; ++i)
        out += (i ? ", " : "") + Number(command.numbers[i]);
    return out + "]}";
}

std::string DiagnosticJson(const Diagnostic& diagnostic) {
    // The severity needs no escaping, being one of two plain words; the message can quote the file
    // and goes through JsonString.
    return "{\"line\": " + Number(diagnostic.line) + ", \"column\": " + Number(diagnostic.column) +
           ", \"severity\": \"" + SeverityName(diagnostic.severity) +
           "\", \"message\": " + JsonString(diagnostic.message) + "}";
}

// render has to give a std::string, since the separator before it is a bare char pointer. No items
// give "[]".
template <typename Item, typename Render>
std::string Array(const std::vector<Item>& items, Render render) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + render(items[i]);
    return out + "]";
}

} // namespace

// Bytes that are not UTF-8 (a name in a Windows code page) are taken one by
// one as the characters U+0080 to U+00FF, so every output is valid JSON.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            // JSON demands escapes only below 0x20; DEL is escaped along with them.
            Escaped(out, byte);
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if (size_t length = cddrive::Utf8CharLength(text, at)) {
            out.append(text.substr(at, length));
            // The loop's own ++at takes the last step: a three-byte character at 5 moves at to 7
            // here, and the next round starts at 8.
            at += length - 1;
        } else {
            Escaped(out, byte);
        }
    }
    return out + "\"";
}

std::string FileJson(const CheckedFile& file, const std::vector<std::string>* requests) {
    std::string out = "{\"file\": " + JsonString(file.argument) +
                      ", \"loaded\": " + (file.Loaded() ? "true" : "false") +
                      ", \"status\": " + StatusJson(file) + ", \"ident\": " + Number(file.ident) +
                      ", \"name\": " + JsonString(file.name) +
                      ", \"commands\": " + Array(file.commands, CommandJson) +
                      ", \"diagnostics\": " + Array(file.diagnostics, DiagnosticJson);
    // A null pointer leaves the key out, while an empty list still gives "requests": []. The items
    // are JSON already, so they go in as they are; JsonString would turn them into quoted text.
    if (requests)
        out += ", \"requests\": " + Array(*requests, [](const std::string& item) { return item; });
    return out + "}";
}

} // namespace linkcheck
