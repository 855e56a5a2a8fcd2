// pelavodrive: the virtual CD drive on Windows (and in a Wine prefix), for the
// people who run it there: installs the driver for "cdaudio" keeping what it
// replaces, takes it out again putting that back, and inserts and ejects the
// user's disc. pelavocd/keys.h says where each of these lives.
#include "pelavo_version.h"
#include "tools/pelavodrive/command.h"
#include "tools/pelavodrive/disc.h"
#include "tools/pelavodrive/installation.h"
#include "tools/pelavodrive/say.h"
#include "tools/pelavodrive/status.h"
#include "tools/winconsole/arguments.h"
#include "tools/winconsole/console.h"

using namespace pelavodrive;

namespace {

constexpr char kUsage[] =
    "usage: pelavodrive COMMAND\n"
    "  install      copy pelavocd.drv into the system folder and register it for cdaudio\n"
    "               (as administrator); the driver it replaces is kept and still serves\n"
    "               a real drive while no disc is inserted\n"
    "  uninstall    put the replaced driver back and remove pelavocd.drv and every\n"
    "               setting of the drive (as administrator)\n"
    "  status       the versions, what is registered, which disc is in and whether it can\n"
    "               be read now, where the driver's notes are\n"
    "  insert DISC  put a rip in the drive: a CUE sheet, or a lone .wav, .bin or .flac\n"
    "               (a name with blanks in quotes: insert \"C:\\My Rips\\disc.cue\")\n"
    "  eject        take the disc out: requests go to the replaced driver again\n"
    "  help         this text; --version the tool's version\n";

} // namespace

int main() {
    const Command command = ParseCommand(winconsole::Arguments());
    switch (command.verb) {
    case Verb::Install:
        return Install();
    case Verb::Uninstall:
        return Uninstall();
    case Verb::Status:
        return Status();
    case Verb::Insert:
        return Insert(command.disc);
    case Verb::Eject:
        return Eject();
    case Verb::Help:
        winconsole::Write(STD_OUTPUT_HANDLE, kUsage);
        return 0;
    case Verb::Version:
        Say("pelavodrive " PELAVO_VERSION);
        return 0;
    case Verb::Wrong:
        break;
    }
    if (!command.problem.empty()) Warn("pelavodrive: " + command.problem);
    winconsole::Write(STD_ERROR_HANDLE, kUsage);
    return 2;
}
