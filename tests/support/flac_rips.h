// FLAC twins of generated discs: each audio file of a disc encoded by the flac
// tool beside it, and a sheet that names the FLAC files under the type words
// the disc's own sheet gave (BINARY, WAVE), as ripping tools leave them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_disc.h"
#include "tools/discgen/disc.h"

namespace flacrips {

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Stem(const std::string& path) {
    return path.substr(0, path.rfind('.'));
}

inline std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Encodes a disc's audio file as FLAC beside it (the same name, .flac).
inline std::string EncodeFlac(const std::string& audio, discgen::Format format,
                              const std::string& options) {
    const std::string flac = Stem(audio) + ".flac";
    std::string command = "flac -s -f " + options + " ";
    if (format == discgen::Format::Binary)
        command += "--force-raw-format --endian=little --sign=signed --channels=2 --bps=16 "
                   "--sample-rate=44100 ";
    command += "-o '" + flac + "' '" + audio + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return flac;
}

// The MD5 signature of a FLAC file's STREAMINFO set to zero: "not known", as
// streaming encoders leave it.
inline void DropSignature(const std::string& path) {
    std::string bytes = ReadAll(path);
    for (size_t i = 26; i < 42 && i < bytes.size(); ++i)
        bytes[i] = 0;
    WriteAll(path, bytes);
}

// A sheet with its audio files' names changed to the FLAC files'.
inline std::string FlacSheet(std::string sheet, const std::vector<std::string>& audio) {
    for (const std::string& file : audio) {
        const std::string from = BaseName(file);
        const std::string to = BaseName(Stem(file) + ".flac");
        for (size_t at = sheet.find(from); at != std::string::npos; at = sheet.find(from, at))
            sheet.replace(at, from.size(), to);
    }
    return sheet;
}

struct Twins {
    std::string plain; // the disc as discgen wrote it: its sheet, or its lone file
    std::string flac;  // the same disc in FLAC files: flac.cue beside it, or the lone .flac
};

// Writes the disc at base (a path without ending) and its FLAC twin; the
// options go to the flac tool (--no-seektable...); without signature, the
// FLAC files carry none.
inline Twins WriteTwins(const discgen::DiscDesign& design, const std::string& base,
                        const std::string& options, bool signature) {
    const std::vector<std::string> written = testdisc::Write(design, base);
    if (written.empty()) return {};
    const std::vector<std::string> audio(written.begin() + (design.lone ? 0 : 1), written.end());
    for (const std::string& file : audio) {
        const std::string flac = EncodeFlac(file, design.format, options);
        if (!signature) DropSignature(flac);
    }
    if (design.lone) return {audio[0], Stem(audio[0]) + ".flac"};
    const std::string sheet = base.substr(0, base.size() - BaseName(base).size()) + "flac.cue";
    WriteAll(sheet, FlacSheet(ReadAll(written[0]), audio));
    return {written[0], sheet};
}

} // namespace flacrips
