// Environment variables through the wide call, whatever their length: a deep
// folder or a long path in a setting is read whole, never cut or dropped.
#pragma once

#if defined(_WIN32)
#include <string>

namespace cddrive {

// The value of the variable; false when it is not set. An empty variable is
// set: true with an empty value.
bool ReadEnvironment(const wchar_t* name, std::wstring& value);
// The value as UTF-8; empty when the variable is not set or empty.
std::string Environment(const wchar_t* name);

} // namespace cddrive
#endif
