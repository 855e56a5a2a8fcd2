// A fuzz target's entry without libFuzzer, for the regression run of every
// build: it runs the entry over each file named on the command line (a folder
// stands for the files in it) and then over mutants of each, made by a
// generator with a fixed seed, so that two runs try the same inputs.
//
//   replay_<target> [--mutations=N] [--dict=FILE] [--crash=FILE] PATH...
//
// A failed check aborts, as under libFuzzer; the exit code is 0 otherwise.
#include "tests/fuzz/support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files a path stands for, in name order; hidden files are not inputs.
void CollectInputs(const std::filesystem::path& path, std::vector<std::filesystem::path>& out) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    } else if (std::filesystem::is_regular_file(path, error)) {
        out.push_back(path);
    } else {
        std::fprintf(stderr, "replay: %s: no such file or folder, passed over\n", path.c_str());
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The tokens of a libFuzzer dictionary: one "quoted" token a line, with \\, \"
// and \xNN escapes; other lines are comments.
std::vector<Bytes> ReadDictionary(const char* path) {
    std::vector<Bytes> tokens;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t open = line.find('"');
        size_t close = line.rfind('"');
        if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
        Bytes token;
        for (size_t i = open + 1; i < close; ++i) {
            if (line[i] == '\\' && i + 3 < close && line[i + 1] == 'x') {
                token.push_back(
                    static_cast<uint8_t>(HexValue(line[i + 2]) * 16 + HexValue(line[i + 3])));
                i += 3;
            } else if (line[i] == '\\' && i + 1 < close) {
                token.push_back(static_cast<uint8_t>(line[++i]));
            } else {
                token.push_back(static_cast<uint8_t>(line[i]));
            }
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Small edits of the kinds that find faults in a line-based reader: bytes
// changed to ones the format cares about, tokens put in, ranges cut or
// doubled, long runs that carry the text across a file block, and splices
// of two inputs.
class Mutator {
  public:
    Mutator(const std::vector<Bytes>& seeds, const std::vector<Bytes>& tokens)
        : seeds(seeds), tokens(tokens), random(20240611) {}

    Bytes Mutate(const Bytes& seed) {
        Bytes bytes = seed;
        for (size_t edits = 1 + Below(4); edits > 0; --edits)
            Edit(bytes);
        return bytes;
    }

  private:
    size_t Below(size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random);
    }

    uint8_t SignificantByte() {
        static const char kBytes[] = "\r\n -[]=,09azAZ\t\x7f\xff";
        return static_cast<uint8_t>(kBytes[Below(sizeof kBytes - 1)]);
    }

    void Edit(Bytes& bytes) {
        size_t at = Below(bytes.size() + 1);
        switch (Below(8)) {
        case 0:
            if (at < bytes.size()) bytes[at] = static_cast<uint8_t>(Below(256));
            break;
        case 1:
            if (at < bytes.size()) bytes[at] = SignificantByte();
            break;
        case 2:
            if (!tokens.empty()) {
                const Bytes& token = tokens[Below(tokens.size())];
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), token.begin(),
                             token.end());
            }
            break;
        case 3: {
            size_t length = std::min(1 + Below(16), bytes.size() - at);
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
            break;
        }
        case 4: {
            size_t length = std::min(1 + Below(32), bytes.size() - at);
            Bytes copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(Below(bytes.size() + 1)),
                         copy.begin(), copy.end());
            break;
        }
        case 5: {
            size_t length = 1 + Below(6000);
            uint8_t byte = SignificantByte();
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, byte);
            break;
        }
        case 6: {
            const Bytes& other = seeds[Below(seeds.size())];
            size_t from = Below(other.size() + 1);
            bytes.resize(at);
            bytes.insert(bytes.end(), other.begin() + static_cast<std::ptrdiff_t>(from),
                         other.end());
            break;
        }
        default:
            if (at < bytes.size()) bytes[at] ^= 0x20; // the other case of a letter
            break;
        }
    }

    const std::vector<Bytes>& seeds;
    const std::vector<Bytes>& tokens;
    std::mt19937_64 random;
};

// The input being run, written out if a check aborts or the target crashes,
// so that a find can become a fixture in tests/fuzz/regressions/.
const Bytes* current = nullptr;
const char* crashPath = "replay-crash.bin";

void SaveCurrentInput(int signal) {
    if (current) {
        int fd = open(crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ssize_t written = write(fd, current->data(), current->size());
            (void)written;
            close(fd);
        }
        const char note[] =
            "replay: the failing input is in the file named by --crash (replay-crash.bin)\n";
        ssize_t noted = write(2, note, sizeof note - 1);
        (void)noted;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void Run(const Bytes& input) {
    current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    current = nullptr;
}

} // namespace

int main(int argc, char** argv) {
    unsigned long mutations = 0;
    std::vector<Bytes> tokens;
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--mutations=", 12) == 0) {
            mutations = std::strtoul(argv[i] + 12, nullptr, 10);
        } else if (std::strncmp(argv[i], "--crash=", 8) == 0) {
            crashPath = argv[i] + 8;
        } else if (std::strncmp(argv[i], "--dict=", 7) == 0) {
            tokens = ReadDictionary(argv[i] + 7);
        } else {
            CollectInputs(argv[i], paths);
        }
    }
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, SaveCurrentInput);
    auto began = std::chrono::steady_clock::now();
    std::vector<Bytes> seeds;
    for (const auto& path : paths)
        seeds.push_back(ReadWhole(path));
    if (seeds.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 2;
    }
    for (const Bytes& seed : seeds)
        Run(seed);
    Mutator mutator(seeds, tokens);
    for (unsigned long n = 0; n < mutations; ++n)
        Run(mutator.Mutate(seeds[n % seeds.size()]));
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    std::printf("replay: %zu inputs and %lu mutants in %.2f s\n", seeds.size(), mutations,
                took.count());
    return 0;
}
