// Outputs written whole or not at all.
#include "tools/linkcheck/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace linkcheck {
namespace {

namespace fs = std::filesystem;

// A device or a pipe: written to as it is; a rename would replace it.
bool IsStreamTarget(const std::string& target) {
    std::error_code failed;
    const fs::file_status status = fs::status(target, failed);
    return !failed &&
           (fs::is_character_file(status) || fs::is_fifo(status) || fs::is_block_file(status));
}

// A new file, made only when no file has the name.
int CreateNew(const std::string& path) {
#if defined(_WIN32)
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, 0666);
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

std::string SameFileRefusal(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        std::error_code failed;
        if (!fs::equivalent(output, input, failed) || failed) continue;
        return output + " is " + (output == input ? "a file" : "the same file as " + input + ",") +
               " the run reads; name another file to write";
    }
    return "";
}

OutputFile::~OutputFile() {
    if (temporary_.empty()) return;
    stream_.close();
    std::remove(temporary_.c_str());
}

bool OutputFile::Open(const std::string& target, std::string& error) {
    target_ = target;
    std::error_code failed;
    if (fs::is_directory(target, failed)) {
        error = "is a folder; name a file to write";
        return false;
    }
    const bool asItIs = IsStreamTarget(target);
    if (!asItIs && !MakeTemporary(target, temporary_, error)) return false;
    stream_.open(asItIs ? target : temporary_, std::ios::binary | std::ios::trunc);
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
    fs::rename(temporary_, target_, failed);
    if (failed) {
        error = "cannot be put in place (" + failed.message() + ")";
        return false;
    }
    temporary_.clear();
    return true;
}

} // namespace linkcheck
