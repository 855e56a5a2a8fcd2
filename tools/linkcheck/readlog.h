// --read-log: the virtual drive's log as its driver writes it (a JSON line
// for each request, a run of the same request or block of requests counted
// on one line, the driver's notes) in the words of --play's listing.
#pragma once

#include <iosfwd>
#include <string>

namespace linkcheck {

// Lists each line of the log from in as soon as it is read, so that a log
// that grows while a program plays can be followed through a pipe. name is
// the log's for the messages. 0, or 1 when a line could not be read (each one
// said on err with its line number, the rest still listed).
int ReadLog(std::istream& in, const std::string& name, std::ostream& out, std::ostream& err);

} // namespace linkcheck
