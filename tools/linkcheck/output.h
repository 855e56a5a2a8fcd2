// The files a run writes (--render, --timeline): never one the run reads, and
// never left half written. An output is written under a temporary name beside
// its target and renamed onto it at the end, through a symbolic link to the
// file it names (the link stays); a device, a pipe or a name under /dev or
// /proc (/dev/stdout, /dev/null, a FIFO) is written as it is. A run stopped by
// SIGINT or SIGTERM removes its temporary files.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace linkcheck {

// The refusal when output names the same file as one of inputs (by device
// and inode, so a link or another spelling of the name is caught); empty
// when it names none of them.
std::string SameFileRefusal(const std::string& output, const std::vector<std::string>& inputs);

// Before anything is written: the refusal when an output is one of the files
// the run reads (the link files, and the image's files as it opened them), or
// both outputs are one file; empty when all are apart. An empty output or "-"
// (standard output) is none.
struct NamedOutput {
    const char* option; // "--render"
    std::string path;
};
std::string OutputsOverInputs(const std::vector<NamedOutput>& outputs,
                              const std::vector<std::string>& inputs);

// The refusal when the image reads a link file as one of its own files (a
// sheet's FILE line that names the link file: its text would play as noise);
// empty when it does not.
std::string ImageReadsALinkFile(const std::vector<std::string>& imageFiles,
                                const std::vector<std::string>& linkFiles);

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // a file not committed is removed

    // Opens the temporary file for target; false with the reason.
    bool Open(const std::string& target, std::string& error);
    std::ostream& Stream() { return stream_; }
    // False for what is written as it is (a device, a pipe), which may not seek.
    bool Seekable() const { return !temporary_.empty(); }
    // Flushes, closes and puts the file in the target's place; false with the reason.
    bool Commit(std::string& error);

  private:
    std::string target_;    // the file the name leads to, its links followed
    std::string temporary_; // empty when the target is written as it is
    int slot_ = -1;         // where the signal handler finds temporary_
    std::ofstream stream_;
};

} // namespace linkcheck
