// Disc images: the files of a rip opened as streams of CD frames, and a disc
// made of a sheet's layout or of one lone file.
#include "cddrive/rip/image.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cddrive/rip/flac.h"
#include "cddrive/rip/layout.h"
#include "cddrive/rip/names.h"
#include "cddrive/rip/regular.h"
#include "cddrive/rip/sheet.h"
#include "cddrive/rip/wave.h"

namespace cddrive {
namespace {

// Files of a rip pass 2 GB: seek with 64-bit offsets on both builds.
bool SeekTo(FILE* file, uint64_t offset) {
#if defined(_WIN32)
    // The cast names the 64-bit offset type this platform's call takes, so an offset past 2 GB is
    // not cut down to 32 bits.
    return fseeko64(file, static_cast<off64_t>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Measures by seeking to the end, and leaves the stream there: whoever reads next must seek first,
// as RawAudioFile, ByteSource reads and ReadSheetText do.
uint64_t SizeOf(FILE* file) {
#if defined(_WIN32)
    if (fseeko64(file, 0, SEEK_END) != 0) return 0;
    const off64_t size = ftello64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return 0;
    const off_t size = ftello(file);
#endif
    // ftello gives -1 when it fails, which must not become a huge unsigned size; a failure
    // therefore looks like an empty file to the callers.
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// unique_ptr calls its deleter only for a non-null pointer, so an open that failed never reaches
// fclose.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Compares without regard to case by lowering only the text's letters, so end has to be given in
// lower case: "Disc.CUE" ends with ".cue", but nothing ends with ".CUE".
bool EndsWith(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != end[i])
            return false;
    return true;
}

// A file's bytes for the WAVE header reader.
class FileSource : public ByteSource {
  public:
    // Borrows the stream and never closes it, so the FilePtr that owns it must outlive every
    // ReadAt.
    FileSource(FILE* file, uint64_t size) : file_(file), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override {
        // The checks run from left to right: offset <= size_ first, so that size_ - offset cannot
        // wrap. Comparing count with the rest also avoids an overflowing sum. With 100 bytes, a
        // read of 10 at 90 passes and one of 11 is refused before the stream moves.
        return offset <= size_ && count <= size_ - offset && SeekTo(file_, offset) &&
               std::fread(out, 1, count, file_) == count;
    }

  private:
    FILE* file_;
    uint64_t size_;
};

// Samples stored as they are on a CD (BINARY, or the data chunk of a WAVE), or
// byte-swapped (MOTOROLA). It keeps no buffer beyond the C library's.
class RawAudioFile : public AudioFile {
  public:
    // Takes over the stream. The offset is where the audio begins in the file: 0 for raw samples,
    // the data chunk's start for a WAVE; bytes counts the audio alone.
    RawAudioFile(FilePtr file, uint64_t offset, uint64_t bytes, bool bigEndian)
        : file_(std::move(file)), offset_(offset), bytes_(bytes), bigEndian_(bigEndian) {}

    // Rounds up, so a partial last frame counts as a whole one: 5000 bytes give 3 frames of 2352,
    // and Read pads the third.
    uint64_t Frames() const override { return (bytes_ + kBytesPerFrame - 1) / kBytesPerFrame; }

    bool Read(uint64_t first, uint32_t count, uint8_t* out, std::string& error) override {
        // Written as a subtraction, with first checked before it, so that no sum of a large first
        // and count can wrap round and pass.
        if (first > Frames() || count > Frames() - first) {
            error = "frames " + std::to_string(first) + " to " + std::to_string(first + count) +
                    " lie past the file's end (" + std::to_string(Frames()) + " frames)";
            return false;
        }
        const uint64_t at = first * kBytesPerFrame;
        const uint64_t wanted = uint64_t{count} * kBytesPerFrame;
        // The inner min keeps the subtraction from going below zero when at lies past the audio,
        // as an empty read just after a padded last frame does. With 5000 bytes, frame 2 starts at
        // byte 4704: 2352 are wanted, 296 are held, and the other 2056 become silence.
        const uint64_t held = std::min(wanted, bytes_ - std::min(at, bytes_));
        if (!ReadBytes(at, static_cast<size_t>(held), out, error)) return false;
        std::memset(out + held, 0, static_cast<size_t>(wanted - held)); // a padded last frame
        // Only the bytes that came from the file are swapped, since zeros read the same either way
        // round. The test on i + 1 leaves a single odd byte at the end as it is, rather than
        // swapping it with the padding.
        if (bigEndian_)
            for (uint64_t i = 0; i + 1 < held; i += 2)
                std::swap(out[i], out[i + 1]);
        return true;
    }

  private:
    // Takes at in bytes of audio, as position_ counts them; offset_ is added only where the stream
    // itself is addressed. It either fills all of count or fails, so the caller must ask for no
    // more than the file holds.
    bool ReadBytes(uint64_t at, size_t count, uint8_t* out, std::string& error) {
        // Reads that follow one another need no seek, which would drop stdio's buffer.
        if (at != position_ && !SeekTo(file_.get(), offset_ + at)) {
            error = std::string("cannot seek in the file: ") + std::strerror(errno);
            // Where the stream stands after a failure is unknown. No read starts at UINT64_MAX, so
            // the next one has to seek.
            position_ = UINT64_MAX;
            return false;
        }
        const size_t got = std::fread(out, 1, count, file_.get());
        position_ = at + got;
        if (got == count) return true;
        error = "the file ends early or cannot be read (" + std::to_string(got) + " of " +
                std::to_string(count) + " bytes at byte " + std::to_string(offset_ + at) + ")";
        position_ = UINT64_MAX;
        return false;
    }

    FilePtr file_;
    uint64_t offset_;
    uint64_t bytes_;
    bool bigEndian_;
    uint64_t position_ = UINT64_MAX; // of the stream, in bytes of audio; unknown at first
};

// Looks at the first four bytes alone, and a file shorter than that is no RIFF. The rest of the
// header is left to ReadWaveHeader.
bool IsRiff(FILE* file) {
    char head[4] = {};
    const bool riff =
        SeekTo(file, 0) && std::fread(head, 1, 4, file) == 4 && std::memcmp(head, "RIFF", 4) == 0;
    // Undoes the peek, which also clears an end-of-file mark that a very short file has set.
    SeekTo(file, 0);
    return riff;
}

// Warns without refusing: the callers round the frame count up by themselves. It divides by
// frameBytes, which must not be 0.
void WarnPartialFrame(const std::string& path, uint64_t bytes, uint32_t frameBytes,
                      std::vector<ImageMessage>& messages) {
    if (bytes % frameBytes == 0) return;
    messages.push_back(Message(
        false, path,
        "the file holds " + std::to_string(bytes) + " bytes of audio, not a whole number of " +
            std::to_string(frameBytes) + "-byte frames; its last frame is padded with silence"));
}

// Owns the stream from the call on, so a refusal closes it on return. A data chunk whose declared
// size is wrong only brings a warning, and the layout's corrected byte count is what plays.
std::unique_ptr<AudioFile> OpenWave(FilePtr file, const std::string& path,
                                    std::vector<ImageMessage>& messages) {
    // Shares the stream with file, so its last use has to come before file is moved into the
    // RawAudioFile below.
    FileSource source(file.get(), SizeOf(file.get()));
    WaveLayout layout;
    std::string problem;
    if (!ReadWaveHeader(source, path, layout, problem)) {
        messages.push_back(Message(true, path, "the file " + problem));
        return nullptr;
    }
    if (layout.cutShort)
        messages.push_back(Message(false, path,
                                   "the file's 'data' chunk declares more bytes than the file "
                                   "holds; it is cut short, and its audio ends at byte " +
                                       std::to_string(source.Size())));
    if (layout.sizeZero)
        messages.push_back(Message(false, path,
                                   "the file's 'data' chunk declares 0 bytes, but " +
                                       std::to_string(layout.dataBytes) +
                                       " bytes follow it; they are read as its samples, as "
                                       "ffmpeg reads them (the tool that wrote the file did not "
                                       "set the size)"));
    WarnPartialFrame(path, layout.dataBytes, kBytesPerFrame, messages);
    // The last argument is false because a RIFF WAVE stores its samples low byte first, as a CD
    // does.
    return std::make_unique<RawAudioFile>(std::move(file), layout.dataOffset, layout.dataBytes,
                                          false);
}

// Null means that the error is already in messages, so callers just return.
FilePtr OpenFile(const std::string& path, std::vector<ImageMessage>& messages) {
    std::string problem;
    FilePtr file(OpenRegularFile(path, problem));
    if (!file) messages.push_back(Message(true, path, problem));
    return file;
}

// A disc of pieces: silence, or frames of one of its files.
class PiecedImage : public Image {
  public:
    // The pieces must be sorted by start and follow one another from frame 0 to the leadout, as
    // PieceOf searches them without a check. The last files_.size() entries of paths must name the
    // files in their order.
    PiecedImage(DiscLayout layout, std::vector<std::unique_ptr<AudioFile>> files,
                std::vector<std::string> paths)
        : layout_(std::move(layout)), files_(std::move(files)), paths_(std::move(paths)) {}

    const Toc& Contents() const override { return layout_.toc; }
    const std::vector<std::string>& Files() const override { return paths_; }

    bool Read(uint32_t first, uint32_t count, uint8_t* out, std::string& error) override {
        // The sum is made in 64 bits, as two 32-bit frame numbers could wrap to a small one and
        // pass the check.
        if (uint64_t{first} + count > layout_.toc.leadout) {
            error = "frames " + std::to_string(first) + " to " +
                    std::to_string(uint64_t{first} + count) + " lie past the disc's leadout at " +
                    std::to_string(layout_.toc.leadout);
            return false;
        }
        // Cuts the request at the borders of pieces. With pieces starting at 0 and 150, 10 frames
        // from 145 become 5 from the end of the first and 5 from the start of the second. When a
        // later piece fails, the frames before it are already in out.
        while (count > 0) {
            const DiscPiece& piece = PieceOf(first);
            const uint32_t n = std::min(count, piece.start + piece.frames - first);
            if (!ReadPiece(piece, first - piece.start, n, out, error)) return false;
            first += n;
            count -= n;
            out += uint64_t{n} * kBytesPerFrame;
        }
        return true;
    }

    void TakeWarnings(std::vector<ImageMessage>& messages) override {
        for (const std::unique_ptr<AudioFile>& file : files_)
            if (file) file->TakeWarnings(messages); // none for a file of data tracks
    }

  private:
    // Finds the first piece that starts after the frame and steps back one. With starts 0 and 150,
    // frame 149 gives the first piece, and frame 150 finds no later start and gives the last. A
    // piece starting at 0 guarantees that there is one to step back to.
    const DiscPiece& PieceOf(uint32_t frame) const {
        auto after =
            std::upper_bound(layout_.pieces.begin(), layout_.pieces.end(), frame,
                             [](uint32_t at, const DiscPiece& piece) { return at < piece.start; });
        return *(after - 1);
    }

    bool ReadPiece(const DiscPiece& piece, uint32_t offset, uint32_t count, uint8_t* out,
                   std::string& error) {
        // Two cases end in silence: a negative file number, which marks a piece without a file,
        // and a null entry, which stands for a file of data tracks.
        AudioFile* file = piece.file < 0 ? nullptr : files_[static_cast<size_t>(piece.file)].get();
        if (!file) {
            std::memset(out, 0, size_t{count} * kBytesPerFrame);
            return true;
        }
        // The file's error does not say which file it is about, so its path goes in front. A
        // sheet's paths are one longer than its files, so file 0 is at paths_[1]; for a lone file
        // both have one entry and it is at paths_[0].
        if (file->Read(piece.fileFrame + offset, count, out, error)) return true;
        // The sheet's first, then its files, as Files() gives them.
        error =
            paths_[paths_.size() - files_.size() + static_cast<size_t>(piece.file)] + ": " + error;
        return false;
    }

    DiscLayout layout_;
    std::vector<std::unique_ptr<AudioFile>> files_;
    // May hold more names than files_ has entries; ReadPiece counts back from the end to match
    // them.
    std::vector<std::string> paths_;
};

// Bytes a frame of a file takes: 2352, or for a file of data tracks alone, their
// sector size. 0 when the file mixes sizes (refused).
uint32_t SectorBytesOf(const Sheet& sheet, size_t file) {
    // 0 stands for no track seen yet, so the first track sets the size and the later ones must
    // agree with it.
    uint32_t bytes = 0;
    bool audio = false;
    for (const SheetTrack& track : sheet.tracks) {
        // A track touches a file through its index 1 or through a pregap that begins there, so one
        // whose pregap is in one file and its index 1 in the next counts for both.
        if (track.index1.file != file && !(track.index0.set && track.index0.file == file)) continue;
        audio = audio || track.audio;
        if (bytes != 0 && bytes != track.sectorBytes) return 0;
        bytes = track.sectorBytes;
    }
    // Two data tracks of 2048 bytes give 2048. One audio track is enough for CD frames, and so is
    // a file that no track uses, which keeps 0 for the refused mix.
    return audio || bytes == 0 ? kBytesPerFrame : bytes;
}

// Goes by index 1 alone, and is true as well for a file in which no track has its index 1.
bool AllData(const Sheet& sheet, size_t file) {
    for (const SheetTrack& track : sheet.tracks)
        if (track.audio && track.index1.file == file) return false;
    return true;
}

// The cast matters where char is signed: there a byte such as 0xE9 is negative and would pass as
// less than 0x80.
bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Messages about one of a sheet's files, said at its FILE line.
void AtFileLine(const std::string& sheetPath, const SheetFile& file, size_t from,
                std::vector<ImageMessage>& messages) {
    // Changes only the messages from index from on, which are those added since the caller noted
    // the size; the earlier ones already have their place.
    for (size_t i = from; i < messages.size(); ++i) {
        // The text has to be built before the next line replaces the file's path with the sheet's,
        // or the path as opened would be lost.
        messages[i].text = "\"" + file.name + "\" (" + messages[i].file + "): " + messages[i].text;
        messages[i].file = sheetPath;
        messages[i].line = file.line;
    }
}

// Frames of a file of data tracks alone, which no one reads as audio.
bool CountDataFrames(const std::string& path, uint32_t sectorBytes, uint64_t& frames,
                     std::vector<ImageMessage>& messages) {
    // The file is opened only to be measured and is closed again on return. On failure frames
    // keeps the caller's value.
    FilePtr file = OpenFile(path, messages);
    if (!file) return false;
    const uint64_t size = SizeOf(file.get());
    WarnPartialFrame(path, size, sectorBytes, messages);
    // Rounds up as RawAudioFile does: 5000 bytes in 2048-byte sectors are 3 frames. The caller
    // must have refused a sector size of 0.
    frames = (size + sectorBytes - 1) / sectorBytes;
    return true;
}

// Opens the files of a sheet; null entries for files of data alone. paths
// gets each file's name as opened (its case as on disk).
bool OpenSheetFiles(const std::string& sheetPath, const Sheet& sheet,
                    std::vector<std::unique_ptr<AudioFile>>& files, std::vector<uint64_t>& frames,
                    std::vector<std::string>& paths, std::vector<ImageMessage>& messages) {
    // A file that fails does not end the loop, so one run tells the problems of all files. A
    // failed one may add no entry to files, so files matches frames and paths by index only when
    // the result is true.
    bool opened = true;
    for (size_t i = 0; i < sheet.files.size(); ++i) {
        const SheetFile& entry = sheet.files[i];
        // Marks where this file's messages begin, before SheetFilePath can add its own; both the
        // test for errors and AtFileLine rely on it.
        const size_t from = messages.size();
        const std::string path = SheetFilePath(sheetPath, entry.name, messages);
        paths.push_back(path);
        // 0 has to be caught by the branches below before CountDataFrames, which divides by it.
        const uint32_t sectorBytes = SectorBytesOf(sheet, i);
        uint64_t count = 0;
        if (SameFile(path, sheetPath)) {
            // Its text would play as loud noise.
            messages.push_back(Message(true, path,
                                       "the FILE line names the sheet itself; name the rip's "
                                       "audio file (.bin, .wav or .flac)"));
        } else if (sectorBytes == 0) {
            messages.push_back(Message(true, path,
                                       "the file holds tracks of different frame sizes (2048 "
                                       "and 2352 bytes); rip it as one BIN of 2352-byte frames "
                                       "or give each track a file of its own"));
        } else if (AllData(sheet, i)) {
            // The result can be ignored, since a failure leaves an error in messages and the loop
            // below finds it there.
            CountDataFrames(path, sectorBytes, count, messages);
            files.emplace_back();
        } else if (auto file = OpenAudioFile(path, entry.type, messages)) {
            count = file->Frames();
            files.push_back(std::move(file));
        }
        frames.push_back(count);
        // The messages decide, not the branch taken, so an error from finding the path counts as
        // much as one from opening the file. Warnings let the file through.
        bool fileOpened = true;
        for (size_t m = from; m < messages.size(); ++m)
            fileOpened = fileOpened && !messages[m].error;
        if (!fileOpened && sheet.encoding == TextEncoding::Ansi && !IsAscii(entry.name))
            messages.push_back(Message(false, path,
                                       "the sheet is not UTF-8, so its names were read in " +
                                           AnsiCodePageName() +
                                           "; if it was written in another code page, save it "
                                           "as UTF-8"));
        opened = opened && fileOpened;
        // Comes last so that the code page hint is moved to the FILE line too.
        AtFileLine(sheetPath, entry, from, messages);
    }
    return opened;
}

// The platform reports the last track one frame short: a last track of
// fewer than two frames would make the disc read as no disc at all.
bool CheckLastTrack(const Toc& toc, const std::string& path, std::vector<ImageMessage>& messages) {
    // Needs at least one track and a leadout no earlier than its start, so it runs only once the
    // layout is made.
    const uint32_t frames = toc.leadout - toc.tracks.back().start;
    if (frames >= kMinLastTrackFrames) return true;
    messages.push_back(Message(true, path,
                               "the last track (" + std::to_string(toc.tracks.back().number) +
                                   ") is " + std::to_string(frames) +
                                   " frame long; a drive reports a last track one frame short, "
                                   "so it needs 2 frames at least or the disc reads as no disc"));
    return false;
}

bool ReadSheetText(const std::string& path, std::string& text,
                   std::vector<ImageMessage>& messages) {
    FilePtr file = OpenFile(path, messages);
    if (!file) return false;
    const uint64_t size = SizeOf(file.get());
    // Checked before the text is sized, so that an audio file of gigabytes given as a sheet is not
    // loaded into memory.
    if (size > kMaxSheetBytes) {
        messages.push_back(Message(true, path,
                                   "the file is " + std::to_string(size) +
                                       " bytes, far larger than a CUE sheet; name the sheet "
                                       "(.cue), not its audio"));
        return false;
    }
    text.resize(static_cast<size_t>(size));
    // SizeOf left the stream at its end, so it has to go back first. An empty file passes here
    // with an empty text, and ReadSheet judges it.
    if (SeekTo(file.get(), 0) && std::fread(text.data(), 1, text.size(), file.get()) == size)
        return true;
    messages.push_back(Message(true, path, "the sheet cannot be read"));
    return false;
}

std::unique_ptr<Image> OpenSheet(const std::string& path, std::vector<ImageMessage>& messages) {
    std::string text;
    Sheet sheet;
    // ReadSheet runs only on a text that was read in full; whichever of the two fails has put its
    // reason in messages.
    if (!ReadSheetText(path, text, messages) || !ReadSheet(text, path, sheet, messages))
        return nullptr;
    std::vector<std::unique_ptr<AudioFile>> files;
    std::vector<uint64_t> frames;
    // Starts with the sheet itself, and OpenSheetFiles adds the files behind it, the order in
    // which PiecedImage looks for a file's name.
    std::vector<std::string> paths{path};
    if (!OpenSheetFiles(path, sheet, files, frames, paths, messages)) return nullptr;
    DiscLayout layout;
    // The order counts: CheckLastTrack reads the contents that LayOutDisc fills in.
    if (!LayOutDisc(sheet, frames, path, layout, messages) ||
        !CheckLastTrack(layout.toc, path, messages))
        return nullptr;
    return std::make_unique<PiecedImage>(std::move(layout), std::move(files), std::move(paths));
}

// A lone audio file: one audio track, from the end of the lead-in.
std::unique_ptr<Image> OpenLoneFile(const std::string& path, FileType type,
                                    std::vector<ImageMessage>& messages) {
    std::unique_ptr<AudioFile> file = OpenAudioFile(path, type, messages);
    if (!file) return nullptr;
    const uint64_t frames = file->Frames();
    // The limit is what is left of the longest disc after the lead-in. It also keeps kLeadInFrames
    // + frames within kMaxLeadout, so the casts to 32 bits below lose nothing.
    if (frames == 0 || frames > kMaxLeadout - kLeadInFrames) {
        messages.push_back(Message(true, path,
                                   frames == 0 ? "the file holds no audio"
                                               : "the file's audio runs to " +
                                                     TimeText(kLeadInFrames + frames - 1) + ", " +
                                                     kPastTheLastAddress + "; cut it in two"));
        return nullptr;
    }
    DiscLayout layout;
    layout.toc.tracks.push_back({1, true, kLeadInFrames});
    layout.toc.leadout = static_cast<uint32_t>(kLeadInFrames + frames);
    // File number -1 makes the lead-in silence, and the next piece maps disc frame kLeadInFrames
    // to frame 0 of the file. Together they cover the disc from 0 to the leadout without a gap, as
    // PieceOf needs: 1000 frames of audio put the leadout at kLeadInFrames + 1000.
    layout.pieces.push_back({0, kLeadInFrames, -1, 0});
    layout.pieces.push_back({kLeadInFrames, static_cast<uint32_t>(frames), 0, 0});
    if (!CheckLastTrack(layout.toc, path, messages)) return nullptr;
    std::vector<std::unique_ptr<AudioFile>> files;
    files.push_back(std::move(file));
    return std::make_unique<PiecedImage>(std::move(layout), std::move(files),
                                         std::vector<std::string>{path});
}

} // namespace

std::unique_ptr<AudioFile> OpenAudioFile(const std::string& path, FileType type,
                                         std::vector<ImageMessage>& messages) {
    // Either sign is enough to suspect FLAC, whether the sheet's type word or the name, but the
    // header has the last word.
    const bool flacNamed = type == FileType::Flac || EndsWith(path, ".flac");
    FilePtr file = OpenFile(path, messages);
    if (!file) return nullptr;
    // A FLAC type word or name on a WAVE file: its header says what it is.
    if (flacNamed && !IsRiff(file.get())) {
        // Closes this stream first, because OpenFlacFile opens the file again by its path.
        file.reset();
        return OpenFlacFile(path, messages);
    }
    if (flacNamed) return OpenWave(std::move(file), path, messages);
    // Tools write BINARY for WAVE files too; their header says what they are.
    if (type == FileType::Wave || (EndsWith(path, ".wav") && IsRiff(file.get())))
        return OpenWave(std::move(file), path, messages);
    // What is left is taken as bare samples from byte 0 to the end, including a .wav without a
    // RIFF header unless its type says WAVE. Only MOTOROLA has its bytes swapped.
    const uint64_t size = SizeOf(file.get());
    WarnPartialFrame(path, size, kBytesPerFrame, messages);
    return std::make_unique<RawAudioFile>(std::move(file), 0, size, type == FileType::Motorola);
}

std::unique_ptr<Image> OpenImage(const std::string& path, std::vector<ImageMessage>& messages) {
    // The extension alone chooses, in upper or lower case. For a lone file it only sets the type,
    // and OpenAudioFile still looks at the header, so a .flac that holds a RIFF file plays as a
    // WAVE.
    if (EndsWith(path, ".cue")) return OpenSheet(path, messages);
    if (EndsWith(path, ".wav")) return OpenLoneFile(path, FileType::Wave, messages);
    if (EndsWith(path, ".flac")) return OpenLoneFile(path, FileType::Flac, messages);
    // Raw files carry no header to tell their byte order, so a lone one is read low byte first;
    // swapped samples need a sheet that says MOTOROLA.
    if (EndsWith(path, ".bin") || EndsWith(path, ".raw") || EndsWith(path, ".pcm"))
        return OpenLoneFile(path, FileType::Binary, messages);
    messages.push_back(Message(true, path,
                               "a disc image is a CUE sheet (.cue) or a lone .wav, .flac or "
                               ".bin file; name one of those"));
    return nullptr;
}

} // namespace cddrive
