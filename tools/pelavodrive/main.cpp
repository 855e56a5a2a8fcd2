// pelavodrive: the virtual CD drive on Windows (and in a Wine prefix), for the
// people who run it there: installs the driver for "cdaudio" keeping what it
// replaces, takes it out again putting that back, and inserts and ejects the
// user's disc. pelavocd/keys.h says where each of these lives.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cddrive/rip/image.h"
#include "pelavocd/keys.h"

using namespace pelavocd;

namespace {

// main matches command names separately from this text, so a new command has to be added in both
// places.
constexpr char kUsage[] =
    "usage: pelavodrive COMMAND\n"
    "  install      copy pelavocd.drv into the system folder and register it for cdaudio\n"
    "               (as administrator); the driver it replaces is kept and still serves\n"
    "               a real drive while no disc is inserted\n"
    "  uninstall    put the replaced driver back and remove pelavocd.drv (as administrator)\n"
    "  status       what is registered, which disc is in, where the log is\n"
    "  insert DISC  put a rip in the drive: a CUE sheet, or a lone .wav, .bin or .flac\n"
    "  eject        take the disc out: requests go to the replaced driver again\n";

// Prints to stderr and returns 1, so that a command can report and leave in one statement; main
// passes the value on as the exit code.
int Fail(const std::string& text) {
    std::fprintf(stderr, "pelavodrive: %s\n", text.c_str());
    return 1;
}

// Used only where opening the keys was denied, before any file or value is written; the last
// sentence of the message depends on that order.
int NeedsAdministrator(const char* what) {
    return Fail(std::string(what) +
                " needs administrator rights: run it from a command prompt started with "
                "\"Run as administrator\". Nothing was changed.");
}

std::string SystemError(DWORD code) {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    std::string said = text;
    // System texts end in a line break, trimmed here so that the text fits inside a sentence. A
    // code without a text leaves the buffer all zeros and comes out as "error N".
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
        said.pop_back();
    return said.empty() ? "error " + std::to_string(code) : said;
}

// Cuts at the last slash of either kind: "C:\tools\pelavodrive.exe" gives "C:\tools", and a bare
// "pelavodrive.exe" gives ".".
std::string Folder(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// The driver beside this tool, as the package lays them out.
std::string PackagedDriver() {
    char self[MAX_PATH] = {};
    // The tool's own path, not the current folder, decides where the driver is looked for, so
    // install can be started from anywhere.
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    return Folder(self) + "\\" + kDriverFile;
}

// Where 32-bit programs load drivers from: a 32-bit process asking for the
// system folder on 64-bit Windows is sent to SysWOW64 by the file system.
std::string InstalledDriver() {
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\" + kDriverFile;
}

// Windows reads only MCI32; the MCI key is Wine's (on Windows it names the
// 16-bit drivers, which are left alone).
std::vector<MciKey> RegisteredKeys() {
    if (UnderWine()) return {kMci32, kMci};
    return {kMci32};
}

// Compares the file name alone, ignoring case, so an entry with a full path counts as well as the
// bare name.
bool NamesThisDriver(DWORD type, const std::string& bytes) {
    if (type != REG_SZ) return false;
    // Registry text may carry its terminating null in the bytes. Without one, find gives npos and
    // substr keeps the whole string.
    std::string file = bytes.substr(0, bytes.find('\0'));
    size_t cut = file.find_last_of("\\/:");
    return lstrcmpiA((cut == std::string::npos ? file : file.substr(cut + 1)).c_str(),
                     kDriverFile) == 0;
}

// A file that cannot be opened gives an empty string, like an empty file. CopyDriver relies on
// this: an empty source is reported as missing, and a missing target differs from the source and
// so gets copied.
std::string FileBytes(const std::string& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[65536];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.append(chunk, got);
        std::fclose(file);
    }
    return bytes;
}

// The keys install and uninstall write, opened for writing first, so that a
// user without the rights is told before anything changes.
// Uninstall opens only the keys that are there (null for one that is not).
struct Keys {
    // mci, opened and made run in parallel once OpenForWriting has succeeded: index i means the
    // same key in all three.
    std::vector<MciKey> mci;
    std::vector<HKEY> opened;
    std::vector<bool> made; // the key was not there: install made it
    HKEY product = nullptr;
    // Closes the handles on every way out. Code that closes one earlier must set it to null, as
    // RemoveIfMade and Uninstall do, or it would be closed twice.
    ~Keys() {
        for (HKEY key : opened)
            if (key != nullptr) RegCloseKey(key);
        if (product != nullptr) RegCloseKey(product);
    }
};

LONG OpenMciKey(const MciKey& key, bool create, HKEY& opened, bool& made) {
    // The mask carries kView32, which the ReadValue calls for these keys pass too, so checks and
    // writes look at the same registry view.
    const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE | kView32;
    opened = nullptr;
    made = false;
    if (!create) {
        LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.key, 0, access, &opened);
        // A missing key is no failure for uninstall: opened stays null, and Restore tests for
        // that.
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    DWORD disposition = 0;
    LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.key, 0, nullptr, 0, access, nullptr,
                                  &opened, &disposition);
    // RegCreateKeyExA also opens a key that exists; only the disposition tells whether this call
    // made it, and uninstall may delete only such a key.
    made = status == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
    return status;
}

// Stops at the first failure; handles opened so far stay in keys, whose destructor closes them.
// The product key is created even when create is false, so after success product is valid for both
// callers.
LONG OpenForWriting(Keys& keys, const std::vector<MciKey>& mci, bool create) {
    keys.mci = mci;
    for (const MciKey& key : mci) {
        HKEY opened = nullptr;
        bool made = false;
        LONG status = OpenMciKey(key, create, opened, made);
        if (status != ERROR_SUCCESS) return status;
        keys.opened.push_back(opened);
        keys.made.push_back(made);
    }
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0,
                           KEY_QUERY_VALUE | KEY_SET_VALUE | kView32, nullptr, &keys.product,
                           nullptr);
}

// Asks only whether the value can be read; its type and content are not looked at.
bool Installed() {
    DWORD type = REG_NONE;
    std::string bytes;
    return ReadValue(HKEY_LOCAL_MACHINE, kProductKey, kInstalledValue, kView32, type, bytes);
}

// Writes the bytes as given and adds no terminator, so a kept value can go back with its own type
// and bytes. Plain text must pass through Text first.
LONG SetValue(HKEY key, const char* name, DWORD type, const std::string& bytes) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

std::string Text(const std::string& text) {
    // c_str() has a null after the last character, and size() + 1 takes it along, as REG_SZ data
    // should have: "1" becomes two bytes.
    return std::string(text.c_str(), text.size() + 1);
}

// Copies the driver in unless the same file is there; false with the reason.
bool CopyDriver(bool& copied, std::string& problem) {
    const std::string from = PackagedDriver(), to = InstalledDriver();
    const std::string bytes = FileBytes(from);
    if (bytes.empty()) {
        problem = from + " is missing: run pelavodrive from the folder it was unpacked into";
        return false;
    }
    // Comparing contents lets a repeated install leave the file alone, which matters while a
    // program has it loaded and it could not be replaced.
    copied = FileBytes(to) != bytes;
    if (!copied) return true;
    // The copy goes to a second name in the same folder and is then moved over the target, so a
    // copy that breaks off never leaves half a driver under the real name.
    const std::string fresh = to + ".new";
    if (!CopyFileA(from.c_str(), fresh.c_str(), FALSE) ||
        !MoveFileExA(fresh.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // Read before DeleteFileA, which could overwrite the error code.
        DWORD code = GetLastError();
        DeleteFileA(fresh.c_str());
        problem = "cannot copy the driver to " + to + ": " + SystemError(code) +
                  (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION
                       ? " (close the programs that use the CD drive, and run as administrator)"
                       : "");
        return false;
    }
    return true;
}

// The mark, under the product's key, of an MCI key that install made.
std::string MadeMark(const MciKey& key) {
    // Register writes this name and RemoveIfMade looks it up, so both build it here. The suffix
    // keeps it apart from the kept value itself.
    return std::string(key.kept) + " (key made)";
}

// Registers the driver in one key, keeping what was there the first time.
bool Register(const MciKey& key, HKEY opened, bool made, HKEY product, bool firstInstall) {
    DWORD type = REG_NONE;
    std::string bytes;
    bool had = ReadValue(HKEY_LOCAL_MACHINE, key.key, key.value, kView32, type, bytes);
    // Leaves before anything is kept, so a second install cannot record this driver as the one it
    // replaced.
    if (had && NamesThisDriver(type, bytes)) return false;
    // Later installs skip this, so the driver recorded the first time is not overwritten by
    // whatever the entry holds by then.
    if (firstInstall && had) SetValue(product, key.kept, type, bytes);
    if (firstInstall && made) SetValue(product, MadeMark(key).c_str(), REG_SZ, Text("1"));
    SetValue(opened, key.value, REG_SZ, Text(kDriverFile));
    std::printf("registered %s for cdaudio in HKLM\\%s (%s)%s%s\n", kDriverFile, key.key, key.value,
                had ? ", keeping " : "", had ? bytes.substr(0, bytes.find('\0')).c_str() : "");
    return true;
}

// The keys are opened, then the file is copied, then the entries are written, so cdaudio is not
// pointed at a driver that failed to arrive. Finding everything already in place also returns 0.
int Install() {
    Keys keys;
    LONG status = OpenForWriting(keys, RegisteredKeys(), true);
    if (status == ERROR_ACCESS_DENIED) return NeedsAdministrator("install");
    if (status != ERROR_SUCCESS)
        return Fail("cannot open the MCI drivers key: " + SystemError(status));
    bool copied = false;
    std::string problem;
    if (!CopyDriver(copied, problem)) return Fail(problem + ". Nothing was registered.");
    if (copied) std::printf("copied %s to %s\n", kDriverFile, InstalledDriver().c_str());
    // Taken once, so all keys of this run are treated alike. The value itself is written after the
    // loop, so a run cut short before that counts as a first install again.
    const bool first = !Installed();
    bool changed = copied;
    // Register stands left of the ||, so it runs for each key even when changed is already true;
    // the other way round, a fresh copy would skip the registration.
    for (size_t i = 0; i < keys.mci.size(); ++i)
        changed =
            Register(keys.mci[i], keys.opened[i], keys.made[i], keys.product, first) || changed;
    if (first) {
        DWORD one = 1;
        RegSetValueExA(keys.product, kInstalledValue, 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&one), sizeof one);
    }
    if (!changed) std::printf("already installed: nothing changed\n");
    std::printf("now: pelavodrive insert DISC (a CUE sheet, or a lone .wav, .bin or .flac)\n");
    return 0;
}

// A key that install made goes again once it holds nothing.
void RemoveIfMade(const MciKey& key, HKEY& opened, HKEY product) {
    DWORD type = REG_NONE, values = 0, subkeys = 0;
    std::string mark;
    // No mark means the key was there before install, and it stays even if it is empty.
    if (!ReadValue(HKEY_LOCAL_MACHINE, kProductKey, MadeMark(key).c_str(), kView32, type, mark))
        return;
    // The mark goes even if the key then stays: a key that others have filled since is no longer
    // install's to delete.
    RegDeleteValueA(product, MadeMark(key).c_str());
    if (RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        values != 0 || subkeys != 0)
        return;
    RegCloseKey(opened);
    opened = nullptr;
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.key, kView32, 0);
}

// Puts back what install replaced in one key, or takes out the registration
// when nothing was there before; false when a kept value could not go back
// (it stays kept, for another uninstall).
bool Restore(const MciKey& key, HKEY& opened, HKEY product) {
    DWORD type = REG_NONE, keptType = REG_NONE;
    std::string bytes, kept;
    const bool keeps =
        ReadValue(HKEY_LOCAL_MACHINE, kProductKey, key.kept, kView32, keptType, kept);
    // The MCI key is gone. With nothing kept there is nothing to undo; with a kept value there is
    // nowhere to put it, and false makes Uninstall stop before it deletes the product key holding
    // it.
    if (opened == nullptr) return !keeps;
    bool had = ReadValue(HKEY_LOCAL_MACHINE, key.key, key.value, kView32, type, bytes);
    if (keeps) {
        LONG status = SetValue(opened, key.value, keptType, kept);
        if (status != ERROR_SUCCESS) {
            std::printf("could not put back cdaudio in HKLM\\%s: %s\n", key.key,
                        SystemError(static_cast<DWORD>(status)).c_str());
            return false;
        }
        // Deleted only after the write succeeded; the other order would lose the replaced driver
        // if the write failed.
        RegDeleteValueA(product, key.kept);
        std::printf("put back %s for cdaudio in HKLM\\%s\n",
                    kept.substr(0, kept.find('\0')).c_str(), key.key);
    } else if (had && NamesThisDriver(type, bytes)) {
        // Reached only while the entry still names this driver; an entry that something else has
        // set since is left as it is.
        RegDeleteValueA(opened, key.value);
        std::printf("removed the cdaudio registration from HKLM\\%s\n", key.key);
    }
    RemoveIfMade(key, opened, product);
    return true;
}

// Runs last in Uninstall, and its outcome does not change the exit code. A file in use cannot be
// deleted, so its removal is put off to the restart.
void RemoveDriver() {
    const std::string path = InstalledDriver();
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    if (DeleteFileA(path.c_str())) {
        std::printf("removed %s\n", path.c_str());
    } else if (MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        std::printf("%s is in use: it goes at the next restart\n", path.c_str());
    } else {
        std::printf("%s could not be removed: %s\n", path.c_str(),
                    SystemError(GetLastError()).c_str());
    }
}

// Anything of this drive in the registry or the system folder.
bool AnyTrace() {
    // Any single trace is enough, so an install that stopped halfway can still be taken out. Being
    // only reads, these checks come before the keys are opened for writing.
    if (Installed() || GetFileAttributesA(InstalledDriver().c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    for (const MciKey& key : {kMci32, kMci}) {
        DWORD type = REG_NONE;
        std::string bytes;
        if (ReadValue(HKEY_LOCAL_MACHINE, key.key, key.value, kView32, type, bytes) &&
            NamesThisDriver(type, bytes))
            return true;
    }
    return false;
}

int Uninstall() {
    if (!AnyTrace()) {
        std::printf("not installed: nothing changed\n");
        return 0;
    }
    Keys keys;
    LONG status = OpenForWriting(keys, {kMci32, kMci}, false);
    if (status == ERROR_ACCESS_DENIED) return NeedsAdministrator("uninstall");
    if (status != ERROR_SUCCESS)
        return Fail("cannot open the MCI drivers key: " + SystemError(status));
    bool restored = true;
    // Restore stands left of the &&, so the second key is still restored when the first one
    // failed.
    for (size_t i = 0; i < keys.mci.size(); ++i)
        restored = Restore(keys.mci[i], keys.opened[i], keys.product) && restored;
    // Leaving here keeps the installed value and the driver file, so an entry that still names the
    // driver finds it and uninstall can be run again.
    if (!restored)
        return Fail("the replaced driver could not be put back: what it was stays kept under "
                    "HKLM\\" +
                    std::string(kProductKey) + "; run uninstall again");
    RegDeleteValueA(keys.product, kInstalledValue);
    RegCloseKey(keys.product);
    keys.product = nullptr;
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kProductKey, kView32, 0);
    RemoveDriver();
    std::printf("uninstalled\n");
    return 0;
}

// For display only: REG_EXPAND_SZ text is shown with its variables unexpanded, and other types by
// their number.
std::string Shown(HKEY root, const char* key, const char* value) {
    DWORD type = REG_NONE;
    std::string bytes;
    if (!ReadValue(root, key, value, kView32, type, bytes)) return "(not set)";
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return "(a value of type " + std::to_string(type) + ")";
    return bytes.substr(0, bytes.find('\0'));
}

void ShowEnvironment(const char* name) {
    char value[1024];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    // The call returns 0 for an unset variable and the size needed when the buffer is too small,
    // so value is printed only when it was filled.
    if (length > 0 && length < sizeof value)
        std::printf("%s=%s is set here: it wins over the inserted disc\n", name, value);
}

int Status() {
    for (const MciKey& key : {kMci32, kMci})
        std::printf("HKLM\\%s %s = %s\n", key.key, key.value,
                    Shown(HKEY_LOCAL_MACHINE, key.key, key.value).c_str());
    std::printf("installed: %s", Installed() ? "yes" : "no");
    if (Installed()) std::printf(" (replaced: %s)", ReplacedDriver().c_str());
    std::printf("\ndriver file: %s%s\n", InstalledDriver().c_str(),
                GetFileAttributesA(InstalledDriver().c_str()) == INVALID_FILE_ATTRIBUTES
                    ? " (not there)"
                    : "");
    // The disc is a setting of the current user, while the registration above is the whole
    // machine's.
    std::string disc = ReadText(HKEY_CURRENT_USER, kUserDriveKey, kDiscValue, 0);
    const char* none = Installed() ? "none (requests go to the replaced driver)" : "none";
    std::printf("disc: %s\n", disc.empty() ? none : disc.c_str());
    ShowEnvironment("PELAVO_VDRIVE_IMAGE");
    ShowEnvironment("PELAVO_VDRIVE_DISC");
    char log[1024];
    DWORD length = GetEnvironmentVariableA("PELAVO_VDRIVE_LOG", log, sizeof log);
    std::printf("log: %s\n", length > 0 && length < sizeof log
                                 ? log
                                 : "none (set PELAVO_VDRIVE_LOG to a file to log every request; "
                                   "the driver's reasons go to the debugger output)");
    return 0;
}

// An empty path deletes the setting. The key is created if absent, and lying under
// HKEY_CURRENT_USER it is the user's own to write.
LONG SetUserDisc(const std::string& path) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, kUserDriveKey, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = path.empty() ? RegDeleteValueA(key, kDiscValue)
                          : SetValue(key, kDiscValue, REG_SZ, Text(path));
    RegCloseKey(key);
    // Deleting a value that is not there counts as success, so ejecting from an empty drive is no
    // error.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// The disc is read here first, so that a rip the drive would refuse is
// refused now, with the reader's reasons, instead of silently in the driver.
int Insert(const std::string& typed) {
    char full[MAX_PATH * 4] = {};
    // The setting is read later by programs with other current folders, so the full path is
    // stored: "disc.cue" typed in C:\rips becomes "C:\rips\disc.cue".
    DWORD length = GetFullPathNameA(typed.c_str(), sizeof full, full, nullptr);
    // 0 is a failure, and a length of the buffer size or more means it did not fit: with MAX_PATH
    // 260 the buffer has 1040 bytes, so 1039 characters are the longest path.
    if (length == 0 || length >= sizeof full)
        return Fail(typed + ": not a path that can be opened");
    std::vector<cddrive::ImageMessage> messages;
    std::unique_ptr<cddrive::Image> image = cddrive::OpenImage(full, messages);
    // Printed whether or not the image opened, so remarks on a rip that can be played are seen
    // too.
    for (const cddrive::ImageMessage& message : messages)
        std::fprintf(stderr, "%s\n", cddrive::ToText(message).c_str());
    if (!image) return Fail(std::string(full) + ": not inserted (the drive cannot play it)");
    LONG status = SetUserDisc(full);
    if (status != ERROR_SUCCESS)
        return Fail("cannot keep the disc setting: " + SystemError(status));
    const cddrive::Toc toc = image->Contents();
    std::printf("inserted %s: %zu track(s)%s%s\n", full, toc.tracks.size(),
                toc.title.empty() ? "" : ", ", toc.title.c_str());
    ShowEnvironment("PELAVO_VDRIVE_IMAGE");
    ShowEnvironment("PELAVO_VDRIVE_DISC");
    return 0;
}

int Eject() {
    LONG status = SetUserDisc("");
    if (status != ERROR_SUCCESS) return Fail("cannot take the disc out: " + SystemError(status));
    std::printf("ejected\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Without the program name, the counts below are exact: "insert" with no disc, or "eject now",
    // falls through to the usage text.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "install") return Install();
    if (args.size() == 1 && args[0] == "uninstall") return Uninstall();
    if (args.size() == 1 && args[0] == "status") return Status();
    if (args.size() == 2 && args[0] == "insert") return Insert(args[1]);
    if (args.size() == 1 && args[0] == "eject") return Eject();
    // Help that was asked for goes to stdout and succeeds; a wrong command line gets the same text
    // on stderr and 2, distinct from Fail's 1.
    bool help = args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?");
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
}
