// The link file parser and the command-word table's lookups.
#include "linkfile/parser.h"

#include <cstdlib>

#include "linkfile/scanner.h"

const CommandWord* FindCommandWord(const char* word) {
    for (const CommandWord& entry : kCommandWords)
        if (SameString(entry.word, word)) return &entry;
    return nullptr;
}

const char* CommandWordOf(int32_t opcode) {
    for (const CommandWord& entry : kCommandWords)
        if (entry.opcode == opcode) return entry.word;
    return nullptr;
}

void* AllocateRecord(size_t bytes) {
    return std::calloc(1, bytes);
}

void ReleaseScript(LinkScript* script) {
    if (!script) return;
    ScriptCommand* record = script->firstCommand;
    while (record) {
        ScriptCommand* next = record->next;
        std::free(record);
        record = next;
    }
    std::free(script);
}

namespace {

const char kLineEnds[] = "\r\n";

// The stream being parsed and whoever watches the parse (usually nobody).
struct Reader {
    ByteStream* stream;
    const ParseWatch* watch;

    void Tell(ParseEvent event, int32_t index = 0, int32_t found = 0) const {
        if (watch) watch->event(watch->context, event, index, found);
    }
};

// Number index of a command into its slot; 0 when a digit was read.
int16_t ReadNumberInto(const Reader& in, int32_t* numbers, int32_t index) {
    uint32_t value;
    int16_t noDigit = ReadNumber(in.stream, &value);
    numbers[index] = static_cast<int32_t>(value);
    in.Tell(ParsedNumber, index, noDigit == 0);
    return noDigit;
}

int16_t SyntaxError(LoadStatus* status, int32_t detail) {
    status->code = LoadSyntaxError;
    status->detail = detail;
    return 1;
}

enum class Group { Missing, Complete, Broken };

// One group of four numbers at numbers[first..first + 3]. Left out whole is no
// error; a group begun and not finished writes the syntax error.
Group ReadGroup(const Reader& in, int32_t* numbers, int32_t first, LoadStatus* status) {
    if (ReadNumberInto(in, numbers, first) != 0) return Group::Missing;
    for (int32_t i = first + 1; i < first + 4; ++i) {
        if (ReadNumberInto(in, numbers, i) != 0) {
            SyntaxError(status, i + 1);
            return Group::Broken;
        }
    }
    return Group::Complete;
}

int16_t ReadPlayNumbers(const Reader& in, ScriptCommand* record, LoadStatus* status) {
    for (int32_t& number : record->numbers)
        number = 0;
    Group start = ReadGroup(in, record->numbers, 0, status);
    if (start != Group::Complete) return start == Group::Broken ? 1 : 0;
    return ReadGroup(in, record->numbers, 4, status) == Group::Broken ? 1 : 0;
}

// The ident and the disc name of the [cd] section, when there is one.
void ReadDisc(const Reader& in, LinkScript* script) {
    ByteStream* stream = in.stream;
    if (FindSection(stream, "[cd]") != 0 || FindKey(stream, "ident") != 0) return;
    SkipToRange(stream, '0', '9');
    in.Tell(ParsedIdentStart);
    ReadNumber(stream, &script->ident);
    if (FindSection(stream, "[cd]") != 0 || FindKey(stream, "name") != 0) return;
    SkipToRange(stream, 'a', 'z');
    in.Tell(ParsedNameStart);
    ReadText(stream, kLineEnds, script->discName);
}

// The numbers of one command line by its word's rule; 0 when acceptable.
int16_t ReadNumbers(const Reader& in, const CommandWord& command, ScriptCommand* record,
                    LoadStatus* status) {
    if (command.numbers == CommandNumbers::None) return 0;
    status->opcode = command.opcode;
    switch (command.numbers) {
    case CommandNumbers::Play:
        return ReadPlayNumbers(in, record, status);
    case CommandNumbers::Loop:
        if (ReadPlayNumbers(in, record, status) != 0) return 1;
        return record->numbers[0] != 0 && record->numbers[4] == 0 ? SyntaxError(status, 5) : 0;
    case CommandNumbers::Delay:
        return ReadNumberInto(in, record->numbers, 0) != 0 ? SyntaxError(status, 1) : 0;
    case CommandNumbers::Tracks:
        if (ReadNumberInto(in, record->numbers, 0) != 0) return SyntaxError(status, 1);
        ReadNumberInto(in, record->numbers, 4); // the last track is optional
        return 0;
    case CommandNumbers::None:
        break;
    }
    return 0;
}

// Gives up on a script: frees all of it and reports code.
LinkScript* Abandon(LinkScript* script, LoadStatus* status, int32_t code) {
    ReleaseScript(script);
    status->code = code;
    return nullptr;
}

} // namespace

int16_t ReadPlayArgs(ByteStream* stream, ScriptCommand* record, LoadStatus* status) {
    return ReadPlayNumbers(Reader{stream, nullptr}, record, status);
}

LinkScript* ParseLinkFile(ByteStream* stream, LoadStatus* status, RecordAllocator allocate,
                          const ParseWatch* watch) {
    const Reader in{stream, watch};
    auto* script = static_cast<LinkScript*>(allocate(sizeof(LinkScript)));
    if (!script) return Abandon(nullptr, status, LoadNoCommands);
    *script = LinkScript{};
    status->code = LoadLoaded;
    ReadDisc(in, script);
    if (FindSection(stream, "[commands]") != 0) return Abandon(script, status, LoadNoCommands);
    ScriptCommand** tail = &script->firstCommand;
    char word[kWordSize];
    // A line that does not begin with a letter ends the list; so does a section head.
    while (ReadWord(stream, word) == 0 && word[0] != '\0') {
        auto* record = static_cast<ScriptCommand*>(allocate(sizeof(ScriptCommand)));
        if (!record) return Abandon(script, status, LoadNoCommands);
        *record = ScriptCommand{};
        *tail = record;
        tail = &record->next;
        ++script->count;
        in.Tell(ParsedWord);
        if (const CommandWord* command = FindCommandWord(word)) {
            record->opcode = command->opcode;
            if (ReadNumbers(in, *command, record, status) != 0)
                return Abandon(script, status, LoadSyntaxError);
        }
        SkipLine(stream);
    }
    return script;
}
