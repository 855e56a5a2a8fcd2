// The drive's log: each request as the drive saw it, and its renderings as a
// JSON line and as a line of a timeline.
#include "cddrive/log.h"

#include <cstdio>

namespace cddrive {
namespace {

// Null marks a number with no name here; ToText passes the result through NameOr, so an unnamed
// item still shows as its number.
const char* ItemName(uint32_t item) {
    switch (item) {
    case kItemLength:
        return "LENGTH";
    case kItemPosition:
        return "POSITION";
    case kItemNumberOfTracks:
        return "NUMBER_OF_TRACKS";
    case kItemMode:
        return "MODE";
    case kItemMediaPresent:
        return "MEDIA_PRESENT";
    case kItemTimeFormat:
        return "TIME_FORMAT";
    case kItemReady:
        return "READY";
    case kItemCurrentTrack:
        return "CURRENT_TRACK";
    case kItemTypeTrack:
        return "TYPE_TRACK";
    default:
        return nullptr;
    }
}

const char* FormatName(uint32_t format) {
    switch (format) {
    case kFormatMilliseconds:
        return "MILLISECONDS";
    case kFormatMsf:
        return "MSF";
    case kFormatTmsf:
        return "TMSF";
    default:
        return nullptr;
    }
}

const char* ModeName(uint32_t mode) {
    switch (mode) {
    case kModeNotReady:
        return "NOT_READY";
    case kModeStop:
        return "STOP";
    case kModePlay:
        return "PLAY";
    case kModePause:
        return "PAUSE";
    case kModeOpen:
        return "OPEN";
    default:
        return nullptr;
    }
}

// A known name wins; a null one falls back to the decimal value, so an unnamed 99 shows as "99"
// and nothing is lost from the timeline.
std::string NameOr(const char* name, uint32_t value) {
    return name != nullptr ? std::string(name) : std::to_string(value);
}

// A position word as the format in force reads it; out-of-range bytes show as they are.
std::string PositionText(uint32_t format, uint32_t word) {
    // Four bytes of 255 give the longest text, "T255 255:255.255", 16 characters and the
    // terminator.
    char text[40];
    if (format == kFormatTmsf) {
        // The low byte comes first: 0x20100302 is track 2, minute 3, second 16, frame 32, shown as
        // "T2 3:16.32". The shift binds tighter than the mask, and the top byte needs no mask
        // because nothing lies above it.
        std::snprintf(text, sizeof text, "T%u %u:%02u.%02u", word & 0xFF, word >> 8 & 0xFF,
                      word >> 16 & 0xFF, word >> 24);
    } else if (format == kFormatMsf) {
        // Here the low byte is the minute, so 0x00100302 shows as "2:03.16". The top byte is not
        // part of the text.
        std::snprintf(text, sizeof text, "%u:%02u.%02u", word & 0xFF, word >> 8 & 0xFF,
                      word >> 16 & 0xFF);
    } else if (format == kFormatMilliseconds) {
        std::snprintf(text, sizeof text, "%ums", word);
    } else {
        // With no known format, as after a close, the raw word is shown rather than a guess at its
        // fields.
        std::snprintf(text, sizeof text, "0x%08X", word);
    }
    return text;
}

std::string ReturnText(const LogEntry& entry) {
    // An open has no item, so it must be answered before the switch looks at one.
    if (entry.message == kOpen) return "device " + std::to_string(entry.value);
    switch (entry.item) {
    case kItemMode:
        return NameOr(ModeName(entry.value), entry.value);
    case kItemPosition:
        return PositionText(entry.timeFormat, entry.value);
    case kItemLength:
        // A length belongs to no track, so under TMSF it is read as MSF: 0x00100302 gives
        // "2:03.16", where the TMSF reading would take its minutes for a track number.
        return PositionText(entry.timeFormat == kFormatTmsf ? kFormatMsf : entry.timeFormat,
                            entry.value);
    default:
        return std::to_string(entry.value);
    }
}

} // namespace

// Send calls this last, for refused and injected errors too, so the drive is seen as the request
// left it: a set of the time format is logged with the new format already in force.
void Record(Drive& drive, const Request& request, const Reply& reply, uint64_t nowMs) {
    LogEntry entry;
    entry.ms = nowMs;
    entry.device = request.device;
    entry.message = request.message;
    entry.flags = request.flags;
    entry.result = reply.error;
    // The Has functions read message, flags and result, so those must be filled in first. A field
    // the request did not name keeps its default, and both renderings ask the same functions
    // before they print it.
    if (HasFrom(entry)) entry.from = request.from;
    if (HasTo(entry)) entry.to = request.to;
    if (HasItem(entry)) entry.item = request.item;
    if (HasTrack(entry)) entry.track = request.track;
    if (HasFormat(entry)) entry.format = request.format;
    if (HasReturn(entry)) entry.value = request.message == kOpen ? reply.deviceId : reply.value;
    // An open's request cannot name the device it creates, so the reply's id is looked up instead.
    // A successful close has already erased its device, and its entry gets kFormatUnknown.
    auto device = drive.devices.find(request.message == kOpen ? reply.deviceId : request.device);
    entry.timeFormat = device != drive.devices.end() ? device->second : kFormatUnknown;
    // A full log keeps the entries it has; later requests only raise the dropped count.
    if (drive.log.size() < kLogLimit) {
        drive.log.push_back(entry);
    } else {
        ++drive.dropped;
    }
}

bool HasFrom(const LogEntry& entry) {
    return entry.message == kPlay && (entry.flags & kFrom) != 0;
}
bool HasTo(const LogEntry& entry) {
    return (entry.message == kPlay || entry.message == kSeek) && (entry.flags & kTo) != 0;
}
// The message is tested along with the flag because MCI reuses bits between commands: 0x100 is the
// item flag of a status but "to start" on a seek.
bool HasItem(const LogEntry& entry) {
    return entry.message == kStatus && (entry.flags & kStatusItem) != 0;
}
bool HasTrack(const LogEntry& entry) {
    return entry.message == kStatus && (entry.flags & kTrack) != 0;
}
bool HasFormat(const LogEntry& entry) {
    return entry.message == kSet && (entry.flags & kSetTimeFormat) != 0;
}
// A failed request has no value to show, and of the successful ones only status and open have
// theirs logged.
bool HasReturn(const LogEntry& entry) {
    return entry.result == 0 && (entry.message == kStatus || entry.message == kOpen);
}

// Values stay raw numbers, and a key is left out when its Has function says no. The time format in
// force is not written, so from and to are undecoded words.
std::string ToJson(const LogEntry& entry) {
    JsonLine line;
    AddNumber(line, "ms", entry.ms);
    auto field = [&line](const char* name, uint32_t value) { AddNumber(line, name, value); };
    field("device", entry.device);
    field("msg", entry.message);
    field("flags", entry.flags);
    if (HasFrom(entry)) field("from", entry.from);
    if (HasTo(entry)) field("to", entry.to);
    if (HasItem(entry)) field("item", entry.item);
    if (HasTrack(entry)) field("track", entry.track);
    if (HasFormat(entry)) field("format", entry.format);
    field("result", entry.result);
    if (HasReturn(entry)) field("return", entry.value);
    return Closed(line);
}

namespace {

// Empty text means this is the first field, so no comma goes before it. The name is written
// unescaped and must hold no quote, backslash or control character.
void AddName(JsonLine& line, const char* name) {
    if (!line.text.empty()) line.text += ", ";
    line.text += '"';
    line.text += name;
    line.text += "\": ";
}

// The length of the UTF-8 sequence at `at`, or 0 when the bytes there are none.
size_t Utf8Length(const std::string& text, size_t at) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative and
    // miss the ranges below.
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    // This comes before any later byte is read, so a sequence cut off by the end of the text gives
    // 0 instead of a read past it.
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (length == 3 &&
        ((lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xED && byte(at + 1) >= 0xA0)))
        return 0;
    // F0 followed by less than 0x90 would encode something three bytes can hold, and F4 followed
    // by 0x90 or more lies past U+10FFFF, whose bytes are F4 8F BF BF.
    if (length == 4 &&
        ((lead == 0xF0 && byte(at + 1) < 0x90) || (lead == 0xF4 && byte(at + 1) >= 0x90)))
        return 0;
    return length;
}

void AddEscaped(std::string& out, unsigned char c) {
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default: {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04X", c);
        out += code;
    }
    }
}

} // namespace

void AddNumber(JsonLine& line, const char* name, uint64_t value) {
    AddName(line, name);
    line.text += std::to_string(value);
}

void AddText(JsonLine& line, const char* name, const std::string& value) {
    AddName(line, name);
    line.text += '"';
    for (size_t at = 0; at < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[at]);
        const size_t length = Utf8Length(value, at);
        if (c < 0x20 || c == '"' || c == '\\' || length == 0) {
            AddEscaped(line.text, c);
            ++at;
            continue;
        }
        line.text.append(value, at, length);
        at += length;
    }
    line.text += '"';
}

std::string Closed(const JsonLine& line) {
    return "{" + line.text + "}";
}

// A play from track 2 at 12007 ms reads "12.007s [1] MCI_PLAY flags=0x0004 from=T2 0:00.00 -> 0";
// the number after the arrow is the error, 0 for success.
std::string ToText(const LogEntry& entry) {
    char name[16];
    // Four digits is a minimum: a full 32-bit message takes eight, 14 characters in all, which
    // still fits.
    std::snprintf(name, sizeof name, "MCI_0x%04X", entry.message);
    const char* known = MessageName(entry.message);
    char head[96];
    std::snprintf(head, sizeof head, "%llu.%03llus [%u] %s flags=0x%04X",
                  static_cast<unsigned long long>(entry.ms / 1000),
                  static_cast<unsigned long long>(entry.ms % 1000), entry.device,
                  known != nullptr ? known : name, entry.flags);
    std::string out = head;
    // The format stored with the entry is used, so a later change of the device's format does not
    // alter how old entries read.
    if (HasFrom(entry)) out += " from=" + PositionText(entry.timeFormat, entry.from);
    if (HasTo(entry)) out += " to=" + PositionText(entry.timeFormat, entry.to);
    if (HasItem(entry)) out += " item=" + NameOr(ItemName(entry.item), entry.item);
    if (HasTrack(entry)) out += " track=" + std::to_string(entry.track);
    if (HasFormat(entry)) out += " format=" + NameOr(FormatName(entry.format), entry.format);
    out += " -> " + std::to_string(entry.result);
    if (HasReturn(entry)) out += " = " + ReturnText(entry);
    return out;
}

// Returns null for a message not listed, so a caller must test the result before printing it, as
// ToText does.
const char* MessageName(uint32_t message) {
    switch (message) {
    case kOpen:
        return "MCI_OPEN";
    case kClose:
        return "MCI_CLOSE";
    case kPlay:
        return "MCI_PLAY";
    case kStop:
        return "MCI_STOP";
    case kPause:
        return "MCI_PAUSE";
    case kResume:
        return "MCI_RESUME";
    case kSeek:
        return "MCI_SEEK";
    case kInfo:
        return "MCI_INFO";
    case kGetDevCaps:
        return "MCI_GETDEVCAPS";
    case kRecord:
        return "MCI_RECORD";
    case kSave:
        return "MCI_SAVE";
    case kLoad:
        return "MCI_LOAD";
    case kSet:
        return "MCI_SET";
    case kStatus:
        return "MCI_STATUS";
    default:
        return nullptr;
    }
}

} // namespace cddrive
