// Names for the wide Windows calls. The drive keeps every name as UTF-8, so
// one string serves the host, the sheet and the log; it becomes UTF-16 only
// at the call that opens a file, and a wide result becomes UTF-8 at once.
#pragma once

#if defined(_WIN32)
#include <string>

namespace cddrive {

// Bytes that are not UTF-8 become U+FFFD, so no name is cut short.
std::wstring Utf16Of(const std::string& utf8);
// A lone surrogate becomes U+FFFD.
std::string Utf8Of(const std::wstring& utf16);

} // namespace cddrive
#endif
