// Where the files a sheet names are: a FILE line's name taken from the sheet's
// folder, in the case the file has on disk.
#pragma once

#include <string>
#include <vector>

#include "cddrive/rip/message.h"

namespace cddrive {

// The path of a FILE line's name: beside the sheet unless absolute, its
// backslashes as the host parts folders. A name that is not on disk but
// differs from one file beside it only in case names that file, with a
// warning naming both in messages.
std::string SheetFilePath(const std::string& sheetPath, const std::string& name,
                          std::vector<ImageMessage>& messages);

// The one of names that equals name but for the case of ASCII letters; empty
// when none does, or more than one (rips made on Windows, whose names are not
// case-sensitive, often write a FILE name in another case than the file's).
std::string SameButCase(const std::vector<std::string>& names, const std::string& name);

} // namespace cddrive
