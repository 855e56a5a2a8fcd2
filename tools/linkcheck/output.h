// The files a run writes (--render, --timeline): never one the run reads, and
// never left half written. An output is written under a temporary name beside
// its target and renamed onto it at the end; a device or a pipe (/dev/null,
// a FIFO) is written as it is.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace linkcheck {

// The refusal when output names the same file as one of inputs (by device
// and inode, so a link or another spelling of the name is caught); empty
// when it names none of them.
std::string SameFileRefusal(const std::string& output, const std::vector<std::string>& inputs);

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // a file not committed is removed

    // Opens the temporary file for target; false with the reason.
    bool Open(const std::string& target, std::string& error);
    std::ostream& Stream() { return stream_; }
    // False for a device or a pipe, which cannot seek.
    bool Seekable() const { return !temporary_.empty(); }
    // Flushes, closes and puts the file in the target's place; false with the reason.
    bool Commit(std::string& error);

  private:
    std::string target_;
    std::string temporary_; // empty when the target is written as it is
    std::ofstream stream_;
};

} // namespace linkcheck
