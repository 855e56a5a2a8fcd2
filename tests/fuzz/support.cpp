// The fuzz targets' shared checks, the one-byte file stream and the temporary file.
#include "tests/fuzz/support.h"

#include "linkfile/filestream.h"
#include "simwin/sim_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace fuzz {

namespace {

// Four of these bytes make a negative int32_t (0xA5A5A5A5), which is none of the codes, opcodes or
// details the checks accept, so an untouched field cannot pass for a written one. FreshStatus and
// UntouchedWord must fill with the same byte.
constexpr unsigned char kPattern = 0xA5;

// The status with no field written: what FreshStatus gives.
int32_t UntouchedWord() {
    int32_t word;
    std::memset(&word, kPattern, sizeof word);
    return word;
}

// Copies raw bytes, so T must hold no padding and no addresses, or equal parses would give
// different outcomes. An array is taken whole: discName goes in with the bytes behind its
// terminator too.
template <typename T> void Append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string Describe(const LoadStatus& status) {
    char text[96];
    std::snprintf(text, sizeof text, "code %d opcode %d detail %d", status.code, status.opcode,
                  status.detail);
    return text;
}

void Require(bool holds, const char* what, const std::string& detail = "") {
    if (!holds) Fail(what, detail);
}

// Which opcodes may stand with a syntax error of this detail.
bool DetailFitsOpcode(int32_t detail, int32_t opcode) {
    switch (detail) {
    // Only delay and playtrack must have a first number. Play and loop may stand without any, so
    // detail 1 does not go with them.
    case 1:
        return opcode == OpDelay || opcode == OpPlayTrack;
    case 5:
        return opcode == OpLoop;
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
        return opcode == OpPlay || opcode == OpLoop;
    default:
        return false;
    }
}

void CheckStatus(const LoadStatus& status) {
    const LoadStatus fresh = FreshStatus();
    Require(std::memcmp(status.discName, fresh.discName, sizeof fresh.discName) == 0,
            "the parser wrote the status's discName");
    Require(status.code == LoadLoaded || status.code == LoadNoCommands ||
                status.code == LoadSyntaxError,
            "a code outside 0, 6 and 8", Describe(status));
    // An untouched opcode passes here, but not together with a syntax error: DetailFitsOpcode
    // accepts only the four commands that take numbers.
    bool opcodeWritten = status.opcode != UntouchedWord();
    Require(!opcodeWritten || status.opcode == OpPlay || status.opcode == OpLoop ||
                status.opcode == OpDelay || status.opcode == OpPlayTrack,
            "a status opcode of a command without numbers", Describe(status));
    if (status.code == LoadSyntaxError) {
        Require(DetailFitsOpcode(status.detail, status.opcode),
                "a syntax error whose detail does not fit its opcode", Describe(status));
    } else {
        Require(status.detail == UntouchedWord(), "detail written without a syntax error",
                Describe(status));
    }
}

// A \r\n pair counts twice, so this is an upper bound on the line ends, which is all the limit in
// CheckScript needs.
size_t LineEnds(const uint8_t* input, size_t size) {
    size_t ends = 0;
    for (size_t i = 0; i < size; ++i)
        ends += input[i] == '\r' || input[i] == '\n';
    return ends;
}

// Numbers a record may hold by its opcode: a bit per number 1 to 8.
unsigned NumbersTaken(int32_t opcode) {
    switch (opcode) {
    case OpPlay:
    case OpLoop:
        return 0xFF;
    case OpPlayTrack:
        // Bits 0 and 4: the first track is in numbers[0] and the last in numbers[4], where play
        // and loop keep their two tracks.
        return 0x11;
    case OpDelay:
        return 0x01;
    default:
        return 0;
    }
}

void CheckRecord(const ScriptCommand& record) {
    std::string where = "opcode " + std::to_string(record.opcode);
    Require(record.opcode >= OpUnknown && record.opcode <= OpWait, "an opcode outside 0 to 9",
            where);
    unsigned taken = NumbersTaken(record.opcode);
    // The shift binds before the &. For playtrack, 0x11 >> 3 & 1 is 0, so numbers[3] must be 0,
    // while 0x11 >> 4 & 1 is 1 and numbers[4] may hold anything.
    for (int i = 0; i < 8; ++i)
        Require(record.numbers[i] == 0 || (taken >> i & 1) != 0,
                "a number set that the command does not take", where);
    if (record.opcode == OpLoop)
        Require(record.numbers[0] == 0 || record.numbers[4] != 0,
                "a loop with a start track and no end track", where);
}

void CheckScript(const LinkScript& script, const uint8_t* input, size_t size, Fault fault) {
    // The name is stored as it came, NUL bytes included; what follows the
    // stored bytes was never written.
    const char* name = script.discName;
    const size_t capacity = sizeof script.discName;
    Require(name[capacity - 1] == 0, "a disc name without its terminating zero");
    // Searches the full capacity with memchr, since a string search would stop at a NUL byte that
    // came with the name.
    Require(std::memchr(name, '\r', capacity) == nullptr &&
                std::memchr(name, '\n', capacity) == nullptr,
            "a disc name holding a line end");
    // After a failed read the skip to the name's first letter stops early, and
    // the name is read from where it stopped once reads succeed again.
    char first = name[0];
    if (fault != Fault::Read)
        Require(first == 0 || (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'),
                "a disc name that does not begin with a letter", name);
    if (first == 0)
        for (size_t i = 1; i < capacity; ++i)
            Require(name[i] == 0, "bytes written after an empty name");
    // The count is compared inside the walk, so a list that runs on or loops back stops the run at
    // the first record too many; the comparison after the loop catches a list that is too short.
    int32_t walked = 0;
    for (const ScriptCommand* c = script.firstCommand; c; c = c->next) {
        CheckRecord(*c);
        Require(++walked <= script.count, "more records than the count says");
    }
    Require(walked == script.count, "fewer records than the count says");
    if (fault != Fault::Read)
        Require(static_cast<size_t>(script.count) <= LineEnds(input, size) + 1,
                "more records than lines");
}

} // namespace

// abort raises SIGABRT, on which the replay driver saves the current input, so the message has to
// be printed first.
void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz check failed: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

LoadStatus FreshStatus() {
    LoadStatus status;
    std::memset(&status, kPattern, sizeof status);
    return status;
}

// Outcome copies the status as one block of 12 + 256 = 268 bytes. Padding in it could differ
// between equal parses.
static_assert(sizeof(LoadStatus) == 3 * sizeof(int32_t) + 256, "LoadStatus has no padding");

std::string Outcome(const LoadStatus& status, const LinkScript* script) {
    std::string out;
    Append(out, status);
    // The marker keeps a missing script apart from an empty one. The script's fields are then
    // added one by one, because its record pointers differ from parse to parse.
    out.push_back(script ? 'S' : '-');
    if (!script) return out;
    Append(out, script->ident);
    Append(out, script->discName);
    Append(out, script->count);
    for (const ScriptCommand* c = script->firstCommand; c; c = c->next) {
        Append(out, c->opcode);
        Append(out, c->numbers);
    }
    return out;
}

bool HasCommandsHead(const uint8_t* input, size_t size) {
    static const char kHead[] = "[commands]";
    const size_t headLength = sizeof kHead - 1;
    // Adding to start, not subtracting from size, keeps an input shorter than the head from
    // wrapping the unsigned difference.
    for (size_t start = 0; start + headLength <= size;) {
        size_t i = 0;
        while (i < headLength) {
            uint8_t byte = input[start + i];
            if (byte >= 'A' && byte <= 'Z') byte = static_cast<uint8_t>(byte - 'A' + 'a');
            if (byte != static_cast<uint8_t>(kHead[i])) break;
            ++i;
        }
        if (i == headLength) return true;
        // Goes on to the next line that is not blank; a run of line ends is crossed in one go. In
        // "x\n\n[commands]" start moves from 0 to 1, then to 3, where the head matches.
        while (start < size && input[start] != '\r' && input[start] != '\n')
            ++start;
        while (start < size && (input[start] == '\r' || input[start] == '\n'))
            ++start;
    }
    return false;
}

void CheckOutcome(const uint8_t* input, size_t size, const LoadStatus& status,
                  const LinkScript* script, Fault fault) {
    Require((script != nullptr) == (status.code == LoadLoaded),
            "a script without code 0, or none with it", Describe(status));
    CheckStatus(status);
    bool head = HasCommandsHead(input, size);
    // Without a head no record is ever wanted, so a failing allocator changes nothing and code 6
    // is still due.
    if (!head && fault != Fault::Read)
        Require(status.code == LoadNoCommands, "no command head, yet not code 6");
    if (head && fault == Fault::None)
        Require(status.code != LoadNoCommands, "a command head, yet code 6");
    if (script) CheckScript(*script, input, size, fault);
}

Parsed ParseAndCheck(ByteStream* stream, const uint8_t* input, size_t size,
                     RecordAllocator allocate, Fault fault) {
    LoadStatus status = FreshStatus();
    LinkScript* script = ParseLinkFile(stream, &status, allocate);
    CheckOutcome(input, size, status, script, fault);
    Parsed parsed{status.code, Outcome(status, script)};
    // The records may be released only now: Outcome above walks them.
    ReleaseScript(script);
    return parsed;
}

void RequireSame(const char* what, const std::string& expected, const std::string& actual) {
    if (expected == actual) return;
    size_t at = 0;
    // Stops at the shorter size when one string begins the other. In a parse's outcome, bytes 0 to
    // 267 are the status and byte 268 tells whether there is a script.
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    Fail(what, "the outcomes differ from byte " + std::to_string(at) + " (sizes " +
                   std::to_string(expected.size()) + " and " + std::to_string(actual.size()) + ")");
}

// The path is kept as a pointer, so its text must outlive the stream. Handle 0 means closed, and
// it is set again after a failed open whatever FileOpen left there.
OneByteFileStream::OneByteFileStream(const char* path_) : path(path_), handle(0) {
    if (Open() != 0) handle = 0;
}

OneByteFileStream::~OneByteFileStream() {
    if (handle != 0) Close();
}

int16_t OneByteFileStream::Read(int32_t count, void* buffer) {
    if (handle == 0 || count <= 0) return 1;
    DWORD delivered = 0;
    return FileRead(handle, 1, buffer, delivered);
}

int16_t OneByteFileStream::Open() {
    return FileOpen(path, GENERIC_READ, handle) == 0 ? 0 : 1;
}

int16_t OneByteFileStream::Close() {
    if (handle == 0) return 1;
    BOOL closed = FileClose(handle);
    // Cleared even if the close failed, so that the destructor does not close the same handle
    // twice.
    handle = 0;
    return closed ? 0 : 1;
}

int16_t OneByteFileStream::Skip(int32_t offset) {
    if (handle == 0) return -1;
    return FileSeek(handle, FILE_CURRENT, offset) == INVALID_SET_FILE_POINTER ? -1 : 0;
}

int16_t OneByteFileStream::Rewind() {
    if (handle == 0) return -1;
    return FileSeek(handle, FILE_BEGIN, 0) == 0 ? 0 : -1;
}

namespace {

struct TempFile {
    char path[64] = "";
    TempFile() {
        const char* folder = std::getenv("TMPDIR");
        // A folder of at most 39 characters, the 19 of the name and the terminator take 59 of the
        // 64 bytes. A cut path would lose the trailing X's that mkstemp needs and replaces in
        // place.
        std::snprintf(path, sizeof path, "%s/pelavo-fuzz-XXXXXX",
                      folder && std::strlen(folder) < 40 ? folder : "/tmp");
        int fd = mkstemp(path);
        if (fd < 0) Fail("cannot make the temporary file", path);
        close(fd);
    }
    ~TempFile() { unlink(path); }
};

} // namespace

const char* WriteTempFile(const uint8_t* data, size_t size) {
    // Made at the first call and kept until exit, so each call gives the same path, and the
    // contents of the call before are gone.
    static TempFile file;
    std::FILE* out = std::fopen(file.path, "wb");
    if (!out) Fail("cannot write the temporary file", file.path);
    bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    // A full disk shows only at the flush: an unchecked close would leave a
    // short file and blame the parser for what it read.
    if (std::fclose(out) != 0 || !written) Fail("short write", file.path);
    return file.path;
}

// The count covers the whole process, so a stream must be closed or destroyed before this call;
// the scanner target ends its FileStream's block first.
void CheckNoOpenFiles() {
    Require(sim::OpenFileHandles() == 0, "a file handle was left open");
}

} // namespace fuzz
