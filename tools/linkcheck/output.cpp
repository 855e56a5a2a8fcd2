// Outputs written whole or not at all. Names are UTF-8 on every build (on
// Windows the command line's wide arguments), made paths through PathOf.
#include "tools/linkcheck/output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>

#include "cddrive/utf16.h"
#else
#include <unistd.h>
#endif

namespace linkcheck {
namespace {

namespace fs = std::filesystem;

fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string NameOf(const fs::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// Links followed before a name counts as a loop, as the system counts them.
constexpr int kMaxLinks = 40;

// The system's own names (/dev/stdout, /dev/fd/1, /proc/self/fd/1) stand for
// what is open there: written as they are, never replaced.
bool IsSystemName(const fs::path& path) {
#if defined(_WIN32)
    (void)path;
    return false;
#else
    const std::string name = path.string();
    return name.rfind("/dev/", 0) == 0 || name.rfind("/proc/", 0) == 0;
#endif
}

// The file a name leads to, its symbolic links followed (a relative one from
// its own folder). asItIs: a name on the way is one of the system's. False
// for a loop of links.
bool FollowLinks(const std::string& name, fs::path& target, bool& asItIs) {
    target = PathOf(name);
    asItIs = IsSystemName(target);
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        std::error_code failed;
        if (!fs::is_symlink(target, failed)) return true;
        const fs::path next = fs::read_symlink(target, failed);
        if (failed) return true;
        target = next.is_absolute() ? next : target.parent_path() / next;
        asItIs = asItIs || IsSystemName(target);
    }
    return false;
}

// A device or a pipe: written to as it is; a rename would replace it.
bool IsStreamTarget(const fs::path& target) {
    std::error_code failed;
    const fs::file_status status = fs::status(target, failed);
    return !failed &&
           (fs::is_character_file(status) || fs::is_fifo(status) || fs::is_block_file(status));
}

// The temporary files of the run, where a signal handler can find them: it
// may do no more than remove them. Slots hold names that fit.
constexpr int kSlots = 4;
constexpr size_t kMaxName = 4096;
char temporaries[kSlots][kMaxName];
volatile std::sig_atomic_t slotUsed[kSlots];

extern "C" void RemoveTemporaries(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (slotUsed[i])
#if defined(_WIN32)
            _unlink(temporaries[i]);
#else
            unlink(temporaries[i]);
#endif
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// SIGINT and SIGTERM remove the temporary files, then end the run as they
// would have; a signal the caller ignores stays ignored.
void HandleStopSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal : {SIGINT, SIGTERM}) {
        const auto before = std::signal(signal, RemoveTemporaries);
        if (before != SIG_DFL) std::signal(signal, before);
    }
}

int TakeSlot(const std::string& temporary) {
    if (temporary.size() >= kMaxName) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (slotUsed[i]) continue;
        std::memcpy(temporaries[i], temporary.c_str(), temporary.size() + 1);
        slotUsed[i] = 1;
        HandleStopSignals();
        return i;
    }
    return -1;
}

void FreeSlot(int& slot) {
    if (slot >= 0) slotUsed[slot] = 0;
    slot = -1;
}

// A new file, made only when no file has the name.
int CreateNew(const std::string& path) {
#if defined(_WIN32)
    return _wopen(cddrive::Utf16Of(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, 0666);
#else
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

// Makes a new empty file beside target, under a name no other run takes.
bool MakeTemporary(const std::string& target, std::string& temporary, std::string& error) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary = target + ".part-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        const int fd = CreateNew(temporary);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = "cannot be written (" + std::string(std::strerror(errno)) +
            "); check that its folder is there and writable";
    temporary.clear();
    return false;
}

} // namespace

std::string OutputsOverInputs(const std::vector<NamedOutput>& outputs,
                              const std::vector<std::string>& inputs) {
    std::vector<const NamedOutput*> written;
    for (const NamedOutput& output : outputs) {
        if (output.path.empty() || output.path == "-") continue;
        std::string refusal = SameFileRefusal(output.path, inputs);
        if (!refusal.empty()) return refusal;
        for (const NamedOutput* other : written)
            if (other->path == output.path || !SameFileRefusal(output.path, {other->path}).empty())
                return std::string(other->option) + " and " + output.option +
                       " name one file: give each its own";
        written.push_back(&output);
    }
    return "";
}

std::string ImageReadsALinkFile(const std::vector<std::string>& imageFiles,
                                const std::vector<std::string>& linkFiles) {
    // The first of the image's files is the sheet (or the lone file) itself.
    for (size_t i = 1; i < imageFiles.size(); ++i) {
        for (const std::string& link : linkFiles) {
            std::error_code failed;
            if (!fs::equivalent(PathOf(imageFiles[i]), PathOf(link), failed) || failed) continue;
            return imageFiles.front() + ": its FILE line names " + imageFiles[i] +
                   ", the link file " + link +
                   "; a sheet names the rip's audio files (.bin, .wav, .flac)";
        }
    }
    return "";
}

std::string SameFileRefusal(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        std::error_code failed;
        if (!fs::equivalent(PathOf(output), PathOf(input), failed) || failed) continue;
        return output + " is " + (output == input ? "a file" : "the same file as " + input + ",") +
               " the run reads; name another file to write";
    }
    return "";
}

OutputFile::~OutputFile() {
    if (temporary_.empty()) return;
    stream_.close();
    std::error_code failed;
    fs::remove(PathOf(temporary_), failed);
    FreeSlot(slot_);
}

bool OutputFile::Open(const std::string& name, std::string& error) {
    fs::path target;
    bool systemName = false;
    if (!FollowLinks(name, target, systemName)) {
        error = "is a symbolic link in a loop (its links lead back to themselves); point it at "
                "a file, or name another";
        return false;
    }
    target_ = NameOf(target);
    std::error_code failed;
    if (fs::is_directory(target, failed)) {
        error = "is a folder; name a file to write";
        return false;
    }
    const bool asItIs = systemName || IsStreamTarget(target);
    // What is written as it is is opened by the name given: /dev/stdout on a
    // pipe leads to no name a file can be opened by.
    if (asItIs) target_ = name;
    if (!asItIs) {
        if (!MakeTemporary(target_, temporary_, error)) return false;
        slot_ = TakeSlot(temporary_);
    }
    stream_.open(PathOf(asItIs ? target_ : temporary_), std::ios::binary | std::ios::trunc);
    if (stream_) return true;
    error = "cannot be written (" + std::string(std::strerror(errno)) + ")";
    return false;
}

bool OutputFile::Commit(std::string& error) {
    stream_.flush();
    const bool written = bool(stream_);
    stream_.close();
    if (!written || stream_.fail()) {
        error = "cannot be written (disc full, or the reader went away); nothing was left there";
        return false;
    }
    if (temporary_.empty()) return true;
    // Replaces the target where it is there, on Windows as on POSIX.
    std::error_code failed;
    fs::rename(PathOf(temporary_), PathOf(target_), failed);
    if (failed) {
        error = "cannot be put in place (" + failed.message() + ")";
        return false;
    }
    temporary_.clear();
    FreeSlot(slot_);
    return true;
}

} // namespace linkcheck
