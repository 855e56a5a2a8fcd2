// Control of simwin's files: handles held by "another program", leak counts,
// call counts and read failures.
#pragma once

#include <cstddef>

#include "simwin/win_types.h"

namespace sim {

// Handles the product has open now (holds of other programs not included).
size_t OpenFileHandles();

// Another program opens an existing file with the given access and share mode,
// under the same sharing rules as CreateFileA. Returns a hold id for
// ReleaseFile, or 0 when that open itself would fail.
int HoldFile(const char* path, DWORD access, DWORD share);
// An editor's hold: open for writing, letting others read and write.
int HoldFileForWriting(const char* path);
void ReleaseFile(int hold);

// Makes the n-th ReadFile from now on fail with ERROR_READ_FAULT (1 = the next
// one); 0 turns injection off.
void FailFileRead(unsigned n);

// ReadFile and SetFilePointer calls since Reset, successful or not.
unsigned FileReadCalls();
unsigned FileSeekCalls();

} // namespace sim
