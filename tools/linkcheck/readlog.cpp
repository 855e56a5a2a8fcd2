// The driver's log read back: its lines are flat JSON objects of numbers and
// texts, as cddrive::ToJson and the driver's notes write them; each request
// is listed by cddrive::ToText, as --play lists the requests of its run.
#include "tools/linkcheck/readlog.h"

#include <charconv>
#include <cstdio>
#include <istream>
#include <map>
#include <ostream>

#include "cddrive/cddrive.h"
#include "cddrive/rip/text.h"
#include "tools/linkcheck/linkcheck.h"

namespace linkcheck {
namespace {

// One value of a line: a number, or a text (isText).
struct Value {
    bool isText = false;
    uint64_t number = 0;
    std::string text;
};

using Fields = std::map<std::string, Value>;

// A log line longer than this is no line of the driver's.
constexpr size_t kMaxLineBytes = 4096;

void SkipBlanks(const std::string& line, size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
        ++at;
}

// A JSON string from line[at] (at its opening quote); at is left past its
// closing quote. The escapes the writers use, \" \\ \/ \n \t and \u00XX.
bool ReadText(const std::string& line, size_t& at, std::string& text) {
    if (at >= line.size() || line[at] != '"') return false;
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++at >= line.size()) return false;
        char e = line[at];
        if (e == 'u' && at + 4 < line.size()) {
            // Four hex digits, or the line is none of the writers'.
            const char* digits = line.data() + at + 1;
            unsigned code = 0;
            auto [end, fault] = std::from_chars(digits, digits + 4, code, 16);
            if (fault != std::errc() || end != digits + 4) return false;
            text += static_cast<char>(code & 0xFF);
            at += 4;
        } else if (e == 'n' || e == 't') {
            text += e == 'n' ? '\n' : '\t';
        } else {
            text += e;
        }
    }
    return false;
}

// A whole number from line[at], at most 20 digits.
bool ReadNumber(const std::string& line, size_t& at, uint64_t& number) {
    size_t from = at;
    number = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - from < 20)
        number = number * 10 + static_cast<uint64_t>(line[at++] - '0');
    return at > from;
}

// The fields of one line: {"name": value, ...}; false for anything else.
bool ReadFields(const std::string& line, Fields& fields) {
    size_t at = 0;
    SkipBlanks(line, at);
    if (at >= line.size() || line[at++] != '{') return false;
    for (bool first = true;; first = false) {
        SkipBlanks(line, at);
        if (at < line.size() && line[at] == '}' && first) return ++at, true;
        std::string name;
        if (!ReadText(line, at, name)) return false;
        SkipBlanks(line, at);
        if (at >= line.size() || line[at++] != ':') return false;
        SkipBlanks(line, at);
        Value value;
        value.isText = at < line.size() && line[at] == '"';
        if (value.isText ? !ReadText(line, at, value.text) : !ReadNumber(line, at, value.number))
            return false;
        fields[name] = value;
        SkipBlanks(line, at);
        if (at < line.size() && line[at] == ',') {
            ++at;
            continue;
        }
        if (at >= line.size() || line[at++] != '}') return false;
        SkipBlanks(line, at);
        return at == line.size();
    }
}

bool Number(const Fields& fields, const char* name, uint64_t& number) {
    auto found = fields.find(name);
    if (found == fields.end() || found->second.isText) return false;
    number = found->second.number;
    return true;
}

// An optional field of 32 bits; false when it is there but is no such number.
bool Optional(const Fields& fields, const char* name, uint32_t& number) {
    uint64_t wide = 0;
    if (fields.find(name) == fields.end()) return true;
    if (!Number(fields, name, wide) || wide > 0xFFFFFFFFu) return false;
    number = static_cast<uint32_t>(wide);
    return true;
}

bool ReadEntry(const Fields& fields, cddrive::LogEntry& entry) {
    uint64_t ms = 0;
    if (!Number(fields, "ms", ms)) return false;
    entry.ms = ms;
    for (const char* required : {"device", "msg", "flags", "result"})
        if (fields.find(required) == fields.end()) return false;
    return Optional(fields, "device", entry.device) && Optional(fields, "msg", entry.message) &&
           Optional(fields, "flags", entry.flags) && Optional(fields, "result", entry.result) &&
           Optional(fields, "from", entry.from) && Optional(fields, "to", entry.to) &&
           Optional(fields, "item", entry.item) && Optional(fields, "track", entry.track) &&
           Optional(fields, "format", entry.format) && Optional(fields, "return", entry.value);
}

// The time format of each open device, as the drive keeps it: the log says
// only what changes it (an open, a set of the time format, a close).
struct Formats {
    std::map<uint32_t, uint32_t> devices;

    void Follow(cddrive::LogEntry& entry) {
        if (entry.message == cddrive::kOpen && entry.result == 0)
            devices[entry.value] = cddrive::kFormatMsf;
        if (cddrive::HasFormat(entry) && entry.result == 0) devices[entry.device] = entry.format;
        uint32_t device = entry.message == cddrive::kOpen ? entry.value : entry.device;
        auto found = devices.find(device);
        entry.timeFormat = found != devices.end() ? found->second : cddrive::kFormatUnknown;
        if (entry.message == cddrive::kClose && entry.result == 0) devices.erase(entry.device);
    }
};

// "12.345s the drive: no sound device ...", with any figures it gives.
std::string NoteText(uint64_t ms, const Fields& fields) {
    std::string text = TimeText(ms) + " the drive: " + fields.at("note").text;
    for (const auto& [name, value] : fields)
        if (name != "ms" && name != "note")
            text += " " + name + "=" + (value.isText ? value.text : std::to_string(value.number));
    // Its texts are the log's bytes: nothing of them reaches a terminal raw.
    return cddrive::Printable(text);
}

// The listing of one line; false when it is none of the driver's.
bool LineText(const std::string& line, Formats& formats, std::string& text) {
    Fields fields;
    uint64_t ms = 0, repeat = 0, until = 0;
    if (line.size() > kMaxLineBytes || !ReadFields(line, fields) || !Number(fields, "ms", ms))
        return false;
    auto note = fields.find("note");
    if (note != fields.end()) {
        if (!note->second.isText) return false;
        text = NoteText(ms, fields);
        return true;
    }
    if (Number(fields, "repeat", repeat) && Number(fields, "until", until)) {
        uint64_t block = 1;
        if (fields.count("block") != 0 && (!Number(fields, "block", block) || block == 0))
            return false;
        text = AgainText(repeat, block, until);
        return true;
    }
    cddrive::LogEntry entry;
    if (!ReadEntry(fields, entry)) return false;
    formats.Follow(entry);
    text = "  " + cddrive::ToText(entry);
    return true;
}

} // namespace

int ReadLog(std::istream& in, const std::string& name, std::ostream& out, std::ostream& err) {
    Formats formats;
    int status = 0;
    std::string line, text;
    for (uint64_t number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line == "\r") continue;
        if (LineText(line, formats, text)) {
            out << text << std::endl; // at once: a reader follows a program as it plays
            continue;
        }
        std::string shown =
            cddrive::Printable(line.substr(0, 80)) + (line.size() > 80 ? "..." : "");
        err << name << ":" << number << ": not a line of the drive's log: " << shown << std::endl;
        status = 1;
    }
    return status;
}

} // namespace linkcheck
