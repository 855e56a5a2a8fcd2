// The driver's log: every request as one JSON line, as the model renders it,
// stamped with the process's own clock, and the notes of the driver and its
// sound (no device, a device lost) as lines with a "note". A request, or a
// block of up to six, that comes again right after itself but for its time is
// not written again: a line {"ms": FIRST, "repeat": N, "until": LAST}, with
// "block": P for a block of P requests, counts the copies once the run ends,
// so a long wait, which asks the drive's mode on every pass, stays a few lines.
#include <windows.h>

#include <string>
#include <vector>

#include "cddrive/fold.h"
#include "cddrive/log.h"
#include "cddrive/utf16.h"
#include "pelavocd/notes.h"
#include "pelavocd/state.h"

namespace pelavocd {

void WriteLine(const std::string& line) {
    if (state->log == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    if (WriteFile(state->log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
        written == line.size())
        return;
    // Told to the user only: a note in the log would fail the same way.
    if ((state->said & kSaidLogWrite) != 0) return;
    state->said |= kSaidLogWrite;
    TellUser("the log PELAVO_VDRIVE_LOG cannot be written (error " +
             std::to_string(GetLastError()) + "): lines are lost");
}

namespace {

void WriteFolded(const std::vector<cddrive::FoldOut>& out) {
    for (const cddrive::FoldOut& let : out)
        WriteLine(cddrive::FoldedLine(let) + "\n");
}

} // namespace

void EndRepeats() {
    std::vector<cddrive::FoldOut> out;
    cddrive::Flush(state->folded, out);
    WriteFolded(out);
}

void WriteRequest(const cddrive::LogEntry& entry) {
    std::vector<cddrive::FoldOut> out;
    cddrive::Take(state->folded, cddrive::RequestKey(entry), entry.ms, out);
    WriteFolded(out);
}

namespace {

// The notes file is kept small: one that has grown past this starts again.
constexpr DWORD kMaxNotesBytes = 64 * 1024;

// The notes file, its folder made the first time.
std::wstring NotesPath() {
    const std::wstring folder = NotesFolder();
    if (folder.empty()) return L"";
    CreateDirectoryW(folder.c_str(), nullptr); // there already, or the open below says it
    return folder + L"\\" + kNotesFile;
}

} // namespace

void TellUser(const std::string& text) {
    OutputDebugStringW(cddrive::Utf16Of("pelavocd: " + text + "\n").c_str());
    const std::wstring path = NotesPath();
    if (path.empty()) return;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD high = 0;
    if (GetFileSize(file, &high) > kMaxNotesBytes || high != 0) {
        CloseHandle(file);
        file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[64];
    wsprintfA(stamp, "%04u-%02u-%02u %02u:%02u:%02u pelavocd: ", now.wYear, now.wMonth, now.wDay,
              now.wHour, now.wMinute, now.wSecond);
    std::string lines;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        if (end > from) lines += stamp + text.substr(from, end - from) + "\n";
        from = end + 1;
    }
    DWORD written = 0;
    WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    CloseHandle(file);
}

// A line of the log that is no request.
void WriteNote(const std::string& text) {
    EndRepeats();
    TellUser(text);
    cddrive::JsonLine line;
    cddrive::AddNumber(line, "ms", WallMs());
    cddrive::AddText(line, "note", text);
    WriteLine(cddrive::Closed(line) + "\n");
}

// What the bench reads after a run: how often the worker's queue ran dry
// (gaps heard only in a recording of the sink) and the worker's share of a core.
void SoundFigures() {
    EndRepeats();
    uint64_t cpuMs = 0, lifeMs = 0;
    WorkerTimes(state->sound, cpuMs, lifeMs);
    Report report = Read(state->sound);
    cddrive::JsonLine line;
    cddrive::AddNumber(line, "ms", WallMs());
    cddrive::AddText(line, "note", "sound figures");
    cddrive::AddNumber(line, "queue_ran_dry", report.queueRanDry);
    cddrive::AddNumber(line, "worker_cpu_ms", cpuMs);
    cddrive::AddNumber(line, "worker_ms", lifeMs);
    WriteLine(cddrive::Closed(line) + "\n");
}

// Each request on a line of its own, written at once: a reader tailing the
// file sees it while the program plays (a run of repeats once it ends, a
// request that may begin another copy of the block before it once that is known).
void WriteLog() {
    for (const cddrive::LogEntry& entry : state->drive.log)
        WriteRequest(entry);
    state->drive.log.clear();
    if (state->sound == nullptr) return;
    for (std::string note; !(note = TakeNote(state->sound)).empty();)
        WriteNote(note);
}

} // namespace pelavocd
