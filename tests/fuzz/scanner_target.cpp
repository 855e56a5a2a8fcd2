// The scanner's routines in any order, not only the parser's: the input's
// first byte says how many routines run, the next bytes which ones, and the
// rest is the stream. The same calls over memory, the buffered file and the
// counting stream must give the same results and leave the same bytes unread; words hold letters
// only, texts no delimiter, and nothing is written past a buffer (the sanitizers watch the
// buffers).
#include "tests/fuzz/support.h"

#include "linkfile/countingstream.h"
#include "linkfile/filestream.h"
#include "linkfile/memorystream.h"
#include "linkfile/scanner.h"

#include <algorithm>
#include <cstring>

namespace {

void CheckWord(const char (&word)[kWordSize]) {
    size_t length = strnlen(word, kWordSize);
    if (length == kWordSize) fuzz::Fail("a word without its terminating zero");
    for (size_t i = 0; i < length; ++i)
        if (word[i] < 'a' || word[i] > 'z')
            fuzz::Fail("a word holding a byte that is no small letter", word);
}

void CheckText(const char (&text)[kTextSize], const char* delimiters) {
    if (strnlen(text, kTextSize) == kTextSize) fuzz::Fail("a text without its terminating zero");
    for (size_t i = 0; i < strnlen(text, kTextSize); ++i)
        if (std::strchr(delimiters, text[i])) fuzz::Fail("a text holding one of its delimiters");
}

// One routine, picked by op, with what it gave appended to the record.
void RunOp(uint8_t op, ByteStream* s, std::string& record) {
    char word[kWordSize];
    char text[kTextSize];
    uint32_t number = 0;
    unsigned char byte = 0;
    int32_t result = 0;
    switch (op % 18) {
    case 0:
        result = SkipOneOf(s, "\r\n");
        break;
    case 1:
        result = SkipLine(s);
        break;
    case 2:
        SkipToLineEnd(s);
        break;
    case 3:
        SkipToRange(s, '0', '9');
        break;
    case 4:
        SkipToRange(s, 'a', 'z');
        break;
    case 5:
        result = IsComment(s);
        break;
    case 6:
        result = ReadWord(s, word);
        CheckWord(word);
        if (result == 0) record += word;
        break;
    case 7:
        result = ReadNumber(s, &number);
        record += std::to_string(number);
        break;
    case 8:
    case 9: {
        const char* delimiters = op % 18 == 8 ? "\r\n" : " ,";
        std::memset(text, 0x5A, sizeof text);
        result = ReadText(s, delimiters, text);
        CheckText(text, delimiters);
        record.append(text, strnlen(text, sizeof text));
        break;
    }
    case 10:
        result = FindSection(s, "[cd]");
        break;
    case 11:
        result = FindSection(s, "[commands]");
        break;
    case 12:
        result = FindKey(s, "ident");
        break;
    case 13:
        result = FindKey(s, "name");
        break;
    case 14:
        result = s->Rewind();
        break;
    case 15:
        result = s->Skip(-1);
        break;
    case 16:
        result = s->Read(1, &byte);
        if (result == 0) record.push_back(static_cast<char>(byte));
        break;
    default:
        result = s->Skip(-2);
        break;
    }
    record += "|" + std::to_string(result) + ";";
}

std::string Scan(ByteStream* stream, const uint8_t* ops, size_t opCount) {
    std::string record;
    for (size_t i = 0; i < opCount; ++i)
        RunOp(ops[i], stream, record);
    unsigned char byte;
    record += "rest:";
    while (stream->Read(1, &byte) == 0)
        record.push_back(static_cast<char>(byte));
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t opCount = std::min<size_t>(data[0] % 32, size - 1);
    const uint8_t* ops = data + 1;
    const uint8_t* bytes = ops + opCount;
    // Two file blocks and a bit: enough to cross a block boundary anywhere.
    const size_t length = std::min<size_t>(size - 1 - opCount, 2 * FileStream::kBlockSize + 512);
    const char* path = fuzz::WriteTempFile(bytes, length);

    MemoryStream memory(bytes, static_cast<uint32_t>(length));
    const std::string expected = Scan(&memory, ops, opCount);
    {
        FileStream buffered(path);
        fuzz::RequireSame("scanner: buffered file against memory", expected,
                          Scan(&buffered, ops, opCount));
    }
    fuzz::CheckNoOpenFiles();
    MemoryStream inner(bytes, static_cast<uint32_t>(length));
    CountingStream counting(inner);
    fuzz::RequireSame("scanner: counting stream against memory", expected,
                      Scan(&counting, ops, opCount));
    return 0;
}
