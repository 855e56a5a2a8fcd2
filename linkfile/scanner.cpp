// The scanner's routines.
#include "linkfile/scanner.h"

namespace {

constexpr unsigned char kCr = 13, kLf = 10;
const char kLineEnds[] = "\r\n";

int16_t ReadByte(ByteStream* stream, unsigned char& byte) {
    return stream->Read(1, &byte);
}
void PutBack(ByteStream* stream) {
    // The move's result is dropped, so this may only follow a read that delivered a byte.
    stream->Skip(-1);
}

bool IsLineEnd(unsigned char byte) {
    return byte == kCr || byte == kLf;
}

// The terminating zero ends the loop before it is compared, so a zero byte in the stream is in no
// set.
bool InSet(const char* set, unsigned char byte) {
    for (; *set != '\0'; ++set)
        if (static_cast<unsigned char>(*set) == byte) return true;
    return false;
}

// A token's separator: a line end goes back for the next routine, anything else stays consumed.
void EndToken(ByteStream* stream, unsigned char separator) {
    // SkipLine relies on this: in "eject\nstop\n", a line end consumed with "eject" would make the
    // following SkipLine swallow "stop" as well.
    if (IsLineEnd(separator)) PutBack(stream);
}

} // namespace

int16_t SkipOneOf(ByteStream* stream, const char* set) {
    unsigned char byte;
    int16_t status = ReadByte(stream, byte);
    if (status != 0) return status;
    if (InSet(set, byte)) return 0;
    PutBack(stream);
    return 1;
}

int16_t SkipLine(ByteStream* stream) {
    unsigned char byte;
    do {
        int16_t status = ReadByte(stream, byte);
        if (status != 0) return status;
    } while (!IsLineEnd(byte));
    int16_t status;
    while ((status = SkipOneOf(stream, kLineEnds)) == 0) {
    }
    // Never 0 here: 1 means a line with text follows, any other value comes from the failed read.
    return status;
}

void SkipToLineEnd(ByteStream* stream) {
    unsigned char byte;
    while (ReadByte(stream, byte) == 0) {
        if (IsLineEnd(byte)) {
            PutBack(stream);
            return;
        }
    }
}

void SkipToRange(ByteStream* stream, char low, char high) {
    auto from = static_cast<unsigned char>(low), to = static_cast<unsigned char>(high);
    unsigned char byte;
    while (ReadByte(stream, byte) == 0) {
        // Folding serves only the test; the stream keeps the original byte, so a disc name found
        // through 'a' to 'z' still starts with its capital.
        byte = Fold(byte);
        if (IsLineEnd(byte) || (byte >= from && byte <= to)) {
            PutBack(stream);
            return;
        }
    }
}

int16_t IsComment(ByteStream* stream) {
    unsigned char first, second;
    if (ReadByte(stream, first) != 0) return 0;
    // With a lone "-" at the end of the stream only one byte was consumed, so only one goes back.
    if (first != '-' || ReadByte(stream, second) != 0) {
        PutBack(stream);
        return 0;
    }
    PutBack(stream);
    PutBack(stream);
    return second == '-' ? 1 : 0;
}

int16_t ReadWord(ByteStream* stream, char (&word)[kWordSize]) {
    word[0] = '\0';
    if (IsComment(stream)) {
        SkipToLineEnd(stream);
        return 1;
    }
    unsigned char byte;
    if (ReadByte(stream, byte) != 0) return 1;
    byte = Fold(byte);
    // Callers tell this from a real word by word[0], since both return 0.
    if (byte == '[') return 0; // a section head: the empty word
    int32_t length = 0;
    for (;;) {
        if (!IsLetter(byte)) {
            EndToken(stream, byte);
            break;
        }
        if (length < kWordSize - 1) word[length++] = static_cast<char>(byte);
        // Checked after each letter, so "stop--x" yields "stop" and leaves the stream on the line
        // end; otherwise the first "-" would pass for the separator.
        if (IsComment(stream)) {
            SkipToLineEnd(stream);
            break;
        }
        if (ReadByte(stream, byte) != 0) break;
        byte = Fold(byte);
    }
    word[length] = '\0';
    return length > 0 ? 0 : 1;
}

int16_t ReadNumber(ByteStream* stream, uint32_t* number) {
    *number = 0;
    if (IsComment(stream)) {
        SkipToLineEnd(stream);
        return 1;
    }
    unsigned char byte;
    if (ReadByte(stream, byte) != 0) return 1;
    bool digits = false;
    uint32_t value = 0;
    for (;;) {
        if (!IsDigit(byte)) {
            // Only one separator byte goes: in "1  2" with two spaces, the read after 1 meets the
            // second space, consumes it and reports no digit.
            EndToken(stream, byte);
            break;
        }
        // For example, 4294967297 becomes 1 and still counts as a number read.
        value = value * 10u + static_cast<uint32_t>(byte - '0'); // wraps modulo 2^32
        digits = true;
        if (IsComment(stream)) {
            SkipToLineEnd(stream);
            break;
        }
        if (ReadByte(stream, byte) != 0) break;
    }
    *number = value;
    return digits ? 0 : 1;
}

int16_t ReadText(ByteStream* stream, const char* delimiters, char (&text)[kTextSize]) {
    int32_t length = 0;
    unsigned char byte;
    while (ReadByte(stream, byte) == 0) {
        if (InSet(delimiters, byte)) {
            PutBack(stream);
            break;
        }
        if (length < kTextSize - 1) text[length++] = static_cast<char>(byte);
    }
    text[length] = '\0';
    return length > 0 ? 0 : 1;
}

int16_t SameString(const char* a, const char* b) {
    // A zero in b differs from a nonzero byte in a, so neither string is read past its end; "play"
    // against "playpause" stops at zero against 'p' and gives 0.
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b ? 1 : 0;
}

int16_t FindSection(ByteStream* stream, const char* head) {
    int16_t status = stream->Rewind();
    if (status != 0 || *head == '\0') return status;
    const char* next = head;
    unsigned char byte;
    while ((status = ReadByte(stream, byte)) == 0) {
        byte = Fold(byte);
        // Only the stream's byte is folded, so head must be given in lowercase. Matching starts at
        // a line's first byte and is not retried within the line: " [cd]" is not found, while text
        // after a complete head is ignored.
        if (byte == static_cast<unsigned char>(*next)) {
            if (*++next == '\0') {
                SkipLine(stream);
                return 0;
            }
            continue;
        }
        // This line cannot hold the head; a line end that differed belongs to the skip.
        if (IsLineEnd(byte)) PutBack(stream);
        SkipLine(stream);
        next = head;
    }
    return status;
}

int16_t FindKey(ByteStream* stream, const char* key) {
    char word[kWordSize];
    for (;;) {
        int16_t noWord = ReadWord(stream, word);
        if (noWord == 0 && SameString(word, key)) return 0;
        if (noWord == 0 && word[0] == '\0') return 1; // the next section head
        // A line with another key is passed over whole: for "name" in "artist=x\nname=Foo", the
        // first pass drops "x" and the second stops on "F". A line without a word is consumed too
        // before the search gives up.
        SkipLine(stream);
        if (noWord != 0) return 1;
    }
}
