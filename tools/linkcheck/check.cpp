// Checking a file: the product's parser over the file's bytes, counted in
// lines and columns, and the command records with the lines they came from.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "cddrive/rip/regular.h"
#include "linkfile/countingstream.h"
#include "linkfile/memorystream.h"
#include "linkfile/parser.h"
#include "linkfile/scanner.h"
#include "player/loading.h"
#include "tools/linkcheck/linkcheck.h"

namespace linkcheck {

namespace {

// The text the program treats as its path: the command line's blanks ahead of
// it are skipped, then one pair of surrounding quotes is dropped.
std::string ProgramPath(const std::string& argument) {
    size_t from = 0;
    while (from < argument.size() && argument[from] >= 0x01 && argument[from] <= 0x20)
        ++from;
    std::string text = argument.substr(from);
    std::vector<char> path(text.size() + 1);
    LinkFilePath(text.c_str(), path.data(), static_cast<unsigned>(path.size()));
    return path.data();
}

enum class Reading { Read, Unreadable, TooLarge };

// What the program reads of a file: a regular file's bytes up to the size it
// had when opened; a device, pipe or console it does not read at all, and a
// file above the limit it refuses unread.
Reading ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    errno = 0;
    std::string problem;
    std::FILE* file = cddrive::OpenRegularFile(path, problem);
    if (!file) {
        const int reason = errno;
        const std::string kind = cddrive::KindOfNonFile(path);
        error = kind.empty()         ? std::strerror(reason)
                : kind == "a folder" ? std::strerror(EISDIR)
                                     : "a device, a pipe or a console, which the program does not "
                                       "read as a link file";
        return Reading::Unreadable;
    }
    struct stat info;
    if (fstat(fileno(file), &info) != 0) {
        std::fclose(file);
        error = std::strerror(errno);
        return Reading::Unreadable;
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxLinkFileBytes) {
        std::fclose(file);
        return Reading::TooLarge;
    }
    size_t size = static_cast<size_t>(info.st_size);
    char block[65536];
    size_t got;
    while (bytes.size() < size &&
           (got = std::fread(block, 1, std::min(sizeof block, size - bytes.size()), file)) > 0)
        bytes.append(block, got);
    bool failed = std::ferror(file) != 0;
    int reason = errno;
    std::fclose(file);
    if (failed) error = std::strerror(reason != 0 ? reason : EIO);
    return failed ? Reading::Unreadable : Reading::Read;
}

// What the parser tells of its reading, with the places of the counting
// stream under it: each command's line and where each of its numbers began.
struct ReadPlaces {
    const CountingStream* stream;
    CheckedFile* file;
    StreamPlace last; // where the event before left the stream
    std::vector<Command> commands;
};

void OnParsed(void* context, ParseEvent event, int32_t index, int32_t found) {
    ReadPlaces& seen = *static_cast<ReadPlaces*>(context);
    const StreamPlace& now = seen.stream->Place();
    switch (event) {
    case ParsedIdentStart:
        seen.file->identLine = now.line;
        seen.file->identColumn = now.column;
        break;
    case ParsedNameStart:
        seen.file->nameLine = now.line;
        seen.file->nameColumn = now.column;
        break;
    case ParsedWord:
        seen.commands.emplace_back();
        seen.commands.back().line = now.line;
        seen.commands.back().restColumn = now.column;
        break;
    case ParsedNumber:
        if (seen.commands.empty() || index < 0 || index > 7) break;
        seen.commands.back().places[index] = {true, found != 0, seen.last.column};
        seen.commands.back().restColumn = now.column;
        break;
    }
    seen.last = now;
}

void TakeScript(const LinkScript& script, std::vector<Command>& read, CheckedFile& file) {
    std::vector<std::string_view> texts = SplitLines(file.bytes);
    file.ident = script.ident;
    file.name = script.discName;
    size_t index = 0;
    for (const ScriptCommand* record = script.firstCommand; record;
         record = record->next, ++index) {
        Command command = index < read.size() ? read[index] : Command{};
        command.opcode = record->opcode;
        if (const char* word = CommandWordOf(record->opcode))
            command.word = word;
        else if (command.line >= 1 && command.line <= texts.size())
            command.word = FirstWord(texts[command.line - 1]);
        std::copy(std::begin(record->numbers), std::end(record->numbers), command.numbers);
        file.commands.push_back(command);
    }
}

void Parse(CheckedFile& file) {
    MemoryStream memory(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()));
    CountingStream stream(memory);
    ReadPlaces seen{&stream, &file, stream.Place(), {}};
    const ParseWatch watch{OnParsed, &seen};
    LinkScript* script = ParseLinkFile(&stream, &file.status, AllocateRecord, &watch);
    file.stopLine = stream.Line();
    file.stopColumn = stream.Column();
    file.parsed = script != nullptr;
    if (!script) {
        if (file.status.code == LoadSyntaxError && !seen.commands.empty()) {
            file.refusedCommand = seen.commands.back();
            file.refusedCommand.opcode = file.status.opcode;
        }
        file.diagnostics.push_back({file.stopLine, file.stopColumn, Severity::Error,
                                    RefusalText(file.status, MissingNumberWhy(file))});
        return;
    }
    TakeScript(*script, seen.commands, file);
    ReleaseScript(script);
}

void Finish(CheckedFile& file, bool warningsAreErrors) {
    AddFileWarnings(file);
    if (file.parsed) AddWarnings(file);
    if (warningsAreErrors)
        for (Diagnostic& diagnostic : file.diagnostics)
            diagnostic.severity = Severity::Error;
    std::stable_sort(file.diagnostics.begin(), file.diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
}

} // namespace

bool CheckedFile::Loaded() const {
    if (!parsed) return false;
    for (const Diagnostic& diagnostic : diagnostics)
        if (diagnostic.severity == Severity::Error) return false;
    return true;
}

CheckedFile CheckBytes(const std::string& argument, std::string bytes, bool warningsAreErrors) {
    CheckedFile file;
    file.argument = argument;
    file.path = ProgramPath(argument);
    file.readable = true;
    file.bytes = std::move(bytes);
    Parse(file);
    Finish(file, warningsAreErrors);
    return file;
}

// Refused by its size before a byte is read: readable, and not parsed.
CheckedFile TooLarge(const std::string& argument, const std::string& path, bool warningsAreErrors) {
    CheckedFile file;
    file.argument = argument;
    file.path = path;
    file.readable = true;
    file.status.code = LoadTooLarge;
    file.diagnostics.push_back({0, 0, Severity::Error, RefusalText(file.status)});
    Finish(file, warningsAreErrors);
    return file;
}

CheckedFile CheckFile(const std::string& argument, bool warningsAreErrors) {
    std::string bytes, error;
    std::string path = ProgramPath(argument);
    Reading reading = ReadWholeFile(path, bytes, error);
    if (reading == Reading::TooLarge) return TooLarge(argument, path, warningsAreErrors);
    if (reading == Reading::Unreadable) {
        CheckedFile file;
        file.argument = argument;
        file.path = path;
        file.readError = error;
        // What the program makes of a file it cannot read.
        file.status.code = LoadNoCommands;
        file.diagnostics.push_back({0, 0, Severity::Error, "cannot read: " + error});
        Finish(file, warningsAreErrors);
        return file;
    }
    return CheckBytes(argument, std::move(bytes), warningsAreErrors);
}

} // namespace linkcheck
