// CUE sheets: their text read into a plain record of files, tracks and
// indexes, every fault told at its line. The reading touches no file, so it
// runs on bytes alone (tests, the fuzz target); layout.h makes a disc of the
// record once the files' lengths are known.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cddrive/rip/image.h"

namespace cddrive {

// Sheets are a few kilobytes; a larger file is not one.
inline constexpr size_t kMaxSheetBytes = 1 << 20;
// Warnings told of one sheet; the rest are counted in one more.
inline constexpr uint32_t kMaxSheetWarnings = 10;
// A disc's tracks may each have a file, and a sheet may name one more or so.
inline constexpr size_t kMaxSheetFiles = 2 * 99;

struct SheetFile {
    std::string name; // as the FILE line writes it
    FileType type = FileType::Binary;
    uint32_t line = 0;
};

// An INDEX line: a frame of one file of the sheet.
struct SheetIndex {
    bool set = false;
    size_t file = 0;    // into Sheet::files
    uint64_t frame = 0; // from the file's start
    uint32_t line = 0;
};

struct SheetTrack {
    uint32_t number = 0;
    uint32_t line = 0;
    bool audio = true;
    uint32_t sectorBytes = kBytesPerFrame; // bytes a frame of the track takes in its file
    SheetIndex index0;
    SheetIndex index1;
    uint32_t pregap = 0; // PREGAP: frames of silence before the track, in no file
    uint32_t postgap = 0;
};

struct Sheet {
    std::vector<SheetFile> files;
    std::vector<SheetTrack> tracks;
    std::string title;
    std::string performer;
    std::string catalog;                        // CATALOG: the disc's UPC/EAN, 13 digits
    TextEncoding encoding = TextEncoding::Utf8; // what its bytes were read as; names are UTF-8
};

// Reads a sheet's bytes (UTF-8, ANSI or UTF-16, see text.h); every fault goes
// to messages under sheetName and a line. False when any is a refusal.
bool ReadSheet(std::string_view text, const std::string& sheetName, Sheet& sheet,
               std::vector<ImageMessage>& messages);

// "mm:ss:ff" of a count of frames, as sheets write times.
std::string SheetTime(uint64_t frames);
// A number in two digits at least ("01"), as sheets write track and index
// numbers and the parts of a time.
std::string TwoDigits(uint32_t n);

} // namespace cddrive
