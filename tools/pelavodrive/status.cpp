#include "tools/pelavodrive/status.h"

#include <windows.h>

#include "cddrive/environment.h"
#include "cddrive/utf16.h"
#include "pelavo_version.h"
#include "tools/pelavodrive/command.h"
#include "tools/pelavodrive/disc.h"
#include "tools/pelavodrive/installation.h"
#include "tools/pelavodrive/places.h"
#include "tools/pelavodrive/registry.h"
#include "tools/pelavodrive/say.h"

namespace pelavodrive {
namespace {

using namespace pelavocd;

std::string ShownValue(const MciKey& key) {
    Value value;
    if (!ReadValue(HKEY_LOCAL_MACHINE, key.key, key.value, kView32, value)) return "(not set)";
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ)
        return "(a value of type " + std::to_string(value.type) + ")";
    return TextOf(value);
}

void ShowDriver() {
    const std::string file = InstalledDriver();
    if (!FileExists(file)) {
        Say("driver: not installed (" + ShownDriver() +
            " is not there; pelavodrive install puts it in)");
        return;
    }
    Say("driver: " + ShownDriver() + ", version " +
        VersionAgainstTool(FileVersion(file), PELAVO_VERSION));
}

void ShowDisc() {
    const std::string disc = pelavocd::UserDisc();
    if (disc.empty()) {
        Say(Installed() ? "disc: none (requests go to the replaced driver)" : "disc: none");
        return;
    }
    const DiscCheck check = CheckDisc(disc);
    if (check.readable) {
        Say("disc: " + disc + " (" + std::to_string(check.tracks) + " track(s)" +
            (check.title.empty() ? "" : ", " + check.title) + "; it can be read now)");
        return;
    }
    Say("disc: " + disc + " (it cannot be read now: the drive is empty until it can)");
    for (const std::string& message : check.messages)
        Say("  " + message);
}

} // namespace

int Status() {
    Say("pelavodrive " PELAVO_VERSION);
    ShowDriver();
    for (const MciKey& key : {kMci32, kMci})
        Say(Shown(key) + " " + key.value + " = " + ShownValue(key));
    std::string installed = Installed() ? "yes" : "no";
    if (Installed()) installed += " (replaced: " + ReplacedDriver() + ")";
    Say("installed: " + installed);
    ShowDisc();
    ShowDiscSettings();
    const std::string notes = NotesFile();
    Say("notes: " + (notes.empty() ? std::string("(no folder for them)") : notes) +
        (FileExists(notes) ? "" : " (none yet)") +
        ": the driver says there why it did not take a disc, or what failed");
    const std::string log = cddrive::Environment(L"PELAVO_VDRIVE_LOG");
    Say("log: " + (log.empty() ? std::string("none (set PELAVO_VDRIVE_LOG to a file to log "
                                             "every request)")
                               : log));
    return 0;
}

} // namespace pelavodrive
