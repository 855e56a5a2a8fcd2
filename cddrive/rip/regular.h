// Opening the files of a rip and of a link file: regular files only. A FIFO
// would hold the open (or the first read) for ever, a device reads without
// end and a folder reads as nonsense, so each is refused by its name before a
// byte of it is read.
#pragma once

#include <cstdio>
#include <string>

namespace cddrive {

// Opens path to read it in binary. Null with the reason in problem (what the
// name is, and what to do) when it cannot be opened or is not a regular file.
std::FILE* OpenRegularFile(const std::string& path, std::string& problem);

// What a name is when it is not a regular file ("a folder", "a named pipe
// (FIFO)", "a device"); empty for a regular file or a name that is not there.
std::string KindOfNonFile(const std::string& path);

// True when both names open one file (the same device and file number), as a
// link, another spelling or another case of a name can.
bool SameFile(const std::string& a, const std::string& b);

} // namespace cddrive
