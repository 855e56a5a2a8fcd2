// The scanner: small routines that read the tokens of a link file from a byte
// stream. They share no state; the stream's position is all they remember.
// Whenever a routine has read one byte past its token it puts that byte back.
// Line ends are CR and LF. Heads, keys and words are folded to lowercase.
#pragma once

#include <cstdint>

#include "linkfile/bytestream.h"

// 255 bytes and the terminating zero. Longer words and texts are cut at 255
// bytes; the rest is still consumed from the stream.
constexpr int32_t kWordSize = 256;
constexpr int32_t kTextSize = 256;

// The bytes as the scanner classes them, ASCII only: a capital folded to its
// small letter (every other byte as it is); a small letter; a digit. The
// tools that explain a file class its bytes with these too.
inline unsigned char Fold(unsigned char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}
inline bool IsLetter(unsigned char byte) {
    return byte >= 'a' && byte <= 'z';
}
inline bool IsDigit(unsigned char byte) {
    return byte >= '0' && byte <= '9';
}

// Consumes the next byte if it is in set: 0; else leaves it: 1; or the failed
// read's status.
int16_t SkipOneOf(ByteStream* stream, const char* set);
// Consumes the rest of the line, its line end and any blank lines after it;
// stops on the first byte of the next line with text, or at the end.
int16_t SkipLine(ByteStream* stream);
// Consumes up to the line end of the current line and stops on it.
void SkipToLineEnd(ByteStream* stream);
// Consumes up to the first byte from low to high (after folding) and stops on
// it, or on the line end.
void SkipToRange(ByteStream* stream, char low, char high);
// 1 when the next two bytes are "--"; consumes nothing.
int16_t IsComment(ByteStream* stream);
// Reads a word of letters, folded, and consumes its one separator byte (a line
// end or a comment is left in place of it, the comment skipped). 0 with a word;
// 0 with the empty word for a line that begins with "[" (consumed); 1 for none.
int16_t ReadWord(ByteStream* stream, char (&word)[kWordSize]);
// Reads decimal digits, modulo 2^32, and consumes the separator byte as ReadWord
// does. The number is always written: 0 without digits. 0 when a digit was read.
int16_t ReadNumber(ByteStream* stream, uint32_t* number);
// Stores bytes as they come up to a byte of delimiters (left in the stream) or
// the end. 0 when at least one byte was stored.
int16_t ReadText(ByteStream* stream, const char* delimiters, char (&text)[kTextSize]);
// 1 when the two strings have the same bytes.
int16_t SameString(const char* a, const char* b);
// From the start of the stream, finds the first line that begins with head and
// stops on the first line with text after it. 0, or the failed rewind's or
// read's status.
int16_t FindSection(ByteStream* stream, const char* head);
// In the run of lines from here that begin with a letter, finds the line whose
// first word is key and stops after its separator. 0 found, 1 not found.
int16_t FindKey(ByteStream* stream, const char* key);
