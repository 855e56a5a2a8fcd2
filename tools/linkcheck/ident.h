// The ident of the disc in a drive, read through the product's cd audio
// commands: the real drive on Windows, the virtual one on the host.
#pragma once

#include <cstdint>
#include <string>

namespace linkcheck {

struct DriveIdent {
    uint32_t frames = 0;          // the disc's length: the ident a link file names
    uint32_t error = 0;           // the interface's error number when a command failed
    const char* failed = nullptr; // the command that failed: "open" or "getdisclength"
};

// Opens the drive, asks for the disc's length and closes the drive again.
DriveIdent ReadDriveIdent();
#ifdef _WIN32
// The same on the machine's own drive (linkcheck.exe runs on simwin).
DriveIdent ReadRealDriveIdent();
#endif
// The platform's words for an error number of the media control interface.
std::string MciErrorText(uint32_t error);
// An error the drive gives, in a few words of ours ("out of range: outside
// the disc"); "" for a number it never gives.
std::string MciErrorWords(uint32_t error);

} // namespace linkcheck
