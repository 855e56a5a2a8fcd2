// discgen: writes test discs whose samples say where they are, and reads the
// place back from a render or a recording. `discgen --help` prints its use
// (kUsage below). Used by the tests, make demo and the sound checks.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cddrive/rip/wave.h"
#include "cddrive/drivetext.h"
#include "tools/discgen/disc.h"

namespace {

const char kUsage[] = R"usage(discgen - test discs whose samples say where they are

discgen [--tracks 4:00.00,3:12.40] [--ident N] [--gap FRAMES]
        [--layout disc|track|track-gap-tail] [--format bin|motorola|wav]
        [--content counter|tone] [--data N,...] [--title TEXT] [--lone] PATH
    Writes PATH.cue with PATH.bin (or "PATH 01.bin", "PATH 02.bin"... one a
    track), and prints the sheet, the ident and the table of contents:
        sheet=PATH.cue
        ident=55015
        toc=1 3 55166 150 18150 32590
    Lengths are M:SS.FF, M:SS or frames, each from a track's INDEX 01 to the
    next one's (default one track of 4:00.00). --ident sets the last track's
    length so that the disc is the one a link file of that ident names
    (without --tracks: one track). --gap puts an INDEX 00 pregap of that
    many frames ahead of tracks 2 on; --layout track keeps it at the head of
    the track's own file, track-gap-tail at the tail of the file before.
    --data writes those tracks as MODE1/2352. --lone writes one audio file
    of one track and no sheet.
    Content: counter (default) makes each stereo sample its own absolute
    disc sample number (left the low 16 bits, right 0x4000 + the high bits),
    for checks sample by sample; tone puts 200 + 20 * track Hz on the left
    and 3000 + 20 * (second of the track modulo 100) Hz on the right (silent
    in a pregap), for what goes through a sound server.
discgen --decode FILE
    FILE (a WAVE file, or raw 16-bit little-endian stereo) of counter content
    as runs, one a line, in stereo samples of the file:
    "AT COUNT disc SAMPLE (frame F+I)", "AT COUNT silence", "AT COUNT other".
discgen --decode-tone FILE
    A recording of tone content, a tenth of a second a step, folded:
    "FROM TO track T second S" in seconds of the file; "?" for a channel
    with no clear tone, "FROM TO nothing" where neither has one.
Exit status 2 on a usage error or a file that cannot be read or written.
)usage";

// Returns the exit status, so a caller can report and leave in one statement. File errors come
// through here as well.
int Usage(const std::string& why) {
    std::fprintf(stderr, "discgen: %s (discgen --help tells more)\n", why.c_str());
    return 2;
}

bool Numbers(const std::string& text, std::vector<uint32_t>& out) {
    out.clear();
    for (size_t at = 0; at < text.size();) {
        char* end = nullptr;
        unsigned long value = std::strtoul(text.c_str() + at, &end, 10);
        size_t next = static_cast<size_t>(end - text.c_str());
        // A place without digits or a value above 99 refuses the whole list. 0 gets through and is
        // left to Check, which knows how many tracks the disc has.
        if (next == at || value > 99) return false;
        out.push_back(static_cast<uint32_t>(value));
        at = next;
        if (at < text.size() && text[at++] != ',') return false;
    }
    return !out.empty();
}

// A file's bytes held in memory, for the drive's chunk walker.
class Bytes : public cddrive::ByteSource {
  public:
    explicit Bytes(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override {
        // The offset is tested first so that the subtraction cannot wrap. With 100 bytes held, a
        // read of 8 from offset 96 is refused, since 4 remain.
        if (offset > bytes_.size() || bytes_.size() - offset < count) return false;
        std::memcpy(out, bytes_.data() + offset, count);
        return true;
    }

  private:
    // Held by reference: the vector must outlive this object and keep its size while it is read.
    const std::vector<uint8_t>& bytes_;
};

// The 16-bit stereo samples of a WAVE file's data chunk, or of a raw file.
bool ReadSamples(const std::string& path, std::vector<int16_t>& samples) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    size_t from = 0, size = bytes.size();
    // Without the RIFF mark the whole file counts as samples. With it, a header that cannot be
    // read is a failure, not a reason to fall back to raw bytes, which would decode the header as
    // sound.
    if (size >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0) {
        Bytes source(bytes);
        cddrive::WaveLayout layout;
        std::string problem;
        if (!cddrive::ReadWaveHeader(source, path, layout, problem)) return false;
        from = static_cast<size_t>(layout.dataOffset);
        size = static_cast<size_t>(layout.dataBytes);
    }
    // An odd last byte makes no sample and is dropped.
    samples.resize(size / 2);
    // The low byte comes first, so bytes FE FF join to 0xFFFE, which the cast turns into -2.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[from + 2 * i] | bytes[from + 2 * i + 1] << 8);
    return true;
}

int Decode(const std::string& path) {
    std::vector<int16_t> samples;
    if (!ReadSamples(path, samples)) return Usage(path + ": cannot be read as 16-bit audio");
    for (const discgen::Span& run : discgen::DecodeCounter(samples.data(), samples.size() / 2)) {
        std::printf("%llu %llu ", static_cast<unsigned long long>(run.at),
                    static_cast<unsigned long long>(run.count));
        // Disc sample 88300 prints as frame 150+100, since 150 * 588 is 88200. The frame is a disc
        // address, so track 1 begins at 150+0.
        if (run.kind == discgen::Span::Disc)
            std::printf("disc %llu (frame %llu+%llu)\n",
                        static_cast<unsigned long long>(run.sample),
                        static_cast<unsigned long long>(run.sample / discgen::kSamplesPerFrame),
                        static_cast<unsigned long long>(run.sample % discgen::kSamplesPerFrame));
        else
            std::printf("%s\n", run.kind == discgen::Span::Silence ? "silence" : "other");
    }
    return 0;
}

std::string HeardText(const discgen::Heard& heard) {
    // Track 0 can stand for "no tone" because tracks count from 1, but second 0 is a real second
    // and needs its own flag. A pregap, silent on the right, reads as "track 3 second ?".
    if (heard.track == 0 && !heard.hasSecond) return "nothing";
    std::string text = "track " + (heard.track ? std::to_string(heard.track) : std::string("?"));
    return text + " second " + (heard.hasSecond ? std::to_string(heard.second) : std::string("?"));
}

int DecodeTone(const std::string& path) {
    std::vector<int16_t> samples;
    if (!ReadSamples(path, samples)) return Usage(path + ": cannot be read as 16-bit audio");
    const uint64_t step = discgen::kSampleRate / 10, pairs = samples.size() / 2;
    std::string last;
    double since = 0;
    // `at` counts stereo pairs, hence the doubled index into the samples below. A rest shorter
    // than one window of 4410 pairs is not decoded, so a very short file prints nothing.
    for (uint64_t at = 0; at + step <= pairs; at += step) {
        std::string text = HeardText(discgen::DecodeTone(samples.data() + 2 * at, step));
        double seconds = static_cast<double>(at) / discgen::kSampleRate;
        // A run is printed when the text changes, with the new window's start as its end: ten
        // equal windows and then another print "0.0 1.0". HeardText gives no empty text, so an
        // empty `last` means that no window came before.
        if (text != last && !last.empty())
            std::printf("%.1f %.1f %s\n", since, seconds, last.c_str());
        if (text != last) since = seconds;
        last = text;
    }
    // No change follows the last run, so it is printed here. Its end is that of the last whole
    // window: 10000 pairs round down to 8820, which is 0.2 seconds.
    if (!last.empty())
        std::printf("%.1f %.1f %s\n", since,
                    static_cast<double>(pairs / step * step) / discgen::kSampleRate, last.c_str());
    return 0;
}

bool Choose(const std::string& value, const std::vector<std::string>& words, int& chosen) {
    // `chosen` must come in as -1, since a value that matches no word leaves it alone. The index
    // is cast to an enum by the caller, so the words must stand in the order of its enumerators.
    for (size_t i = 0; i < words.size(); ++i)
        if (value == words[i]) chosen = static_cast<int>(i);
    return chosen >= 0;
}

int Write(const std::vector<std::string>& args) {
    discgen::DiscDesign design;
    std::string path, error;
    bool identGiven = false, tracksGiven = false;
    uint32_t ident = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool hasValue = i + 1 < args.size();
        std::string value = hasValue ? args[i + 1] : "";
        int chosen = -1;
        // This option takes no value, so it must be handled before the test that asks for one.
        if (arg == "--lone") {
            design.lone = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            if (!path.empty()) return Usage("one PATH only");
            path = arg;
            continue;
        }
        if (!hasValue) return Usage(arg + " needs a value");
        // Steps over the value, which is taken as it stands even if it begins with "--".
        ++i;
        std::vector<uint32_t> numbers;
        if (arg == "--tracks") {
            tracksGiven = true;
            // An empty list is refused here because SetIdent, which runs before Check, needs a
            // last track to change.
            if (!vdrive::ParseDisc(value, design.tracks, error) || design.tracks.empty())
                return Usage("--tracks: " + error);
        } else if (arg == "--ident") {
            identGiven = true;
            // Nine digits reach 999999999 at most, which fits 32 bits, so the conversion below
            // cannot overflow.
            if (value.empty() || value.size() > 9 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return Usage("--ident takes a number of frames: \"" + value + "\"");
            ident = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
            if (ident == 0) return Usage("--ident 0 names any disc; give the frames of one");
        } else if (arg == "--gap") {
            // The same parser as for the tracks reads the gap, so the list it gives must hold
            // exactly one length.
            if (!vdrive::ParseDisc(value, numbers, error) || numbers.size() != 1)
                return Usage("--gap takes one length");
            design.gap = numbers[0];
        } else if (arg == "--layout" &&
                   Choose(value, {"disc", "track", "track-gap-tail"}, chosen)) {
            design.layout = static_cast<discgen::Layout>(chosen);
        } else if (arg == "--format" && Choose(value, {"bin", "motorola", "wav"}, chosen)) {
            design.format = static_cast<discgen::Format>(chosen);
        } else if (arg == "--content" && Choose(value, {"counter", "tone"}, chosen)) {
            design.content = static_cast<discgen::Content>(chosen);
        } else if (arg == "--data" && Numbers(value, design.data)) {
        } else if (arg == "--title") {
            design.title = value;
        } else {
            // A known option with a bad word or list lands here too, because Choose and Numbers
            // are part of the branch conditions.
            return Usage("unknown option or value: " + arg + " " + value);
        }
    }
    if (path.empty()) return Usage("no PATH given");
    // The length of 1 is a placeholder that SetIdent replaces: ident 17999 makes it 18000.
    if (identGiven && !tracksGiven) design.tracks = {1};
    // Done after the loop so that --ident may stand ahead of --tracks on the command line.
    if (identGiven && !discgen::SetIdent(design, ident, error)) return Usage(error);
    std::vector<std::string> written;
    if (!discgen::WriteDisc(design, path, written, error)) return Usage(error);
    // WriteDisc has passed the design through Check, so there is at least one track and the sums
    // fit. Its first written file is the sheet, or the audio file of a lone disc.
    discgen::Plan plan = discgen::PlanOf(design);
    std::printf("%s=%s\nident=%u\ntoc=%s\n", design.lone ? "file" : "sheet", written[0].c_str(),
                discgen::IdentOf(plan), discgen::TocText(plan).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // A call without arguments prints the same help but exits with 2, so a script does not take it
    // for success.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return args.empty() ? 2 : 0;
    }
    // The decoders need exactly one file. With another number of arguments the option goes on to
    // Write, which refuses it as an option without a value or an unknown one.
    if (args.size() == 2 && args[0] == "--decode") return Decode(args[1]);
    if (args.size() == 2 && args[0] == "--decode-tone") return DecodeTone(args[1]);
    return Write(args);
}
