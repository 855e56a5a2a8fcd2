// The drive's own log of requests (the renderings are in cddrive.h).
#pragma once

#include <cstdint>
#include <string>

#include "cddrive/cddrive.h"

namespace cddrive {

// Logs one request and what the drive answered.
void Record(Drive& drive, const Request& request, const Reply& reply, uint64_t nowMs);

// One JSON object on one line, written field by field: the one writer of the
// log lines of every front end, so that a text field holds whatever a path or
// a note holds and the line stays JSON. Texts are UTF-8; a byte that is no
// part of UTF-8 is written as the character of its value (\u00XX).
struct JsonLine {
    std::string text; // the fields so far, without the braces
};
void AddNumber(JsonLine& line, const char* name, uint64_t value);
void AddText(JsonLine& line, const char* name, const std::string& value);
// The object: "{...}", no newline.
std::string Closed(const JsonLine& line);

} // namespace cddrive
