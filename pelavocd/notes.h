// Where the driver writes what its user must hear of (its refusals of a disc
// among them), for the driver and the drive tool alike: a folder of the
// user's that needs no setting, so that the notes are kept whatever the
// settings were.
#pragma once

#include <windows.h>

#include <string>

#include "cddrive/environment.h"

namespace pelavocd {

inline constexpr wchar_t kNotesFile[] = L"pelavocd-notes.txt";

// %LOCALAPPDATA%\pelavo, or %TEMP%\pelavo without it; empty when neither is set.
inline std::wstring NotesFolder() {
    std::wstring folder;
    cddrive::ReadEnvironment(L"LOCALAPPDATA", folder);
    if (folder.empty()) cddrive::ReadEnvironment(L"TEMP", folder);
    return folder.empty() ? folder : folder + L"\\pelavo";
}

} // namespace pelavocd
