// The chunks of a RIFF WAVE file, walked one by one to its CD audio.
#include "cddrive/rip/wave.h"

#include "cddrive/rip/image.h"

#include <cstring>

namespace cddrive {
namespace {

// Judges a WAVE file by its headers alone and reports either where its samples lie or a reason for
// refusing it. ReadWaveHeader checks the 12 bytes at the start, then steps from chunk to chunk:
// 'fmt ' goes to CheckFormat, 'data' to TakeData, and other chunks are stepped over. The format
// has to come before the data, since the data chunk ends the walk. The layout is written only on
// success; every refusal leaves its text in problem.
constexpr uint32_t kFormatPcm = 1;
constexpr uint32_t kFormatExtensible = 0xFFFE;
// What streaming writers put as the data size when they cannot seek back.
constexpr uint32_t kSizeUnknown = 0xFFFFFFFF;

uint32_t Le16(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0] | bytes[1] << 8);
}

uint32_t Le32(const uint8_t* bytes) {
    // Le16 returns an unsigned value, so shifting the high half cannot overflow a signed int.
    // Bytes 44 AC 00 00 (hex) give 0xAC44, which is 44100.
    return Le16(bytes) | Le16(bytes + 2) << 16;
}

// A chunk's id as text for a message: its four bytes, unprintable ones as '?'.
std::string ChunkName(const uint8_t* id) {
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += id[i] >= 0x20 && id[i] < 0x7F ? char(id[i]) : '?';
    return "'" + name + "'";
}

struct Format {
    uint32_t tag = 0;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t bits = 0;
    uint32_t blockAlign = 0;
};

// The sample format of a fmt chunk's first 16 bytes, or of an extensible
// format's sub-format (its first two bytes are the tag that it stands for).
Format ReadFormat(const uint8_t* fmt, uint32_t size) {
    Format format;
    format.tag = Le16(fmt);
    format.channels = Le16(fmt + 2);
    format.rate = Le32(fmt + 4);
    format.blockAlign = Le16(fmt + 12);
    format.bits = Le16(fmt + 14);
    // The sub-format begins at byte 24 and takes 16 bytes, hence the 40. In a shorter chunk the
    // tag stays 0xFFFE, which IsCdAudio refuses.
    if (format.tag == kFormatExtensible && size >= 40) format.tag = Le16(fmt + 24);
    return format;
}

bool IsCdAudio(const Format& format) {
    // A block is one sample for both channels: 2 channels of 2 bytes make the 4.
    return format.tag == kFormatPcm && format.channels == 2 && format.rate == 44100 &&
           format.bits == 16 && format.blockAlign == 4;
}

std::string Describe(const Format& format) {
    std::string text = std::to_string(format.rate) + " Hz " + std::to_string(format.bits) +
                       "-bit " + std::to_string(format.channels) + " channel(s)";
    if (format.tag != kFormatPcm) text += " in format " + std::to_string(format.tag) + ", not PCM";
    return text;
}

// Checks the fmt chunk of size bytes at offset.
bool CheckFormat(ByteSource& source, const std::string& name, uint64_t offset, uint32_t size,
                 std::string& problem) {
    uint8_t fmt[40] = {};
    // ReadFormat reads up to byte 15 whatever the size, so shorter chunks must be turned away
    // first.
    if (size < 16) {
        problem =
            "its 'fmt ' chunk is " + std::to_string(size) +
            " bytes, too short to say the format; the file is damaged: " + ConversionCommand(name);
        return false;
    }
    // A longer chunk is fine: the bytes past 40 are not looked at, and the walk still steps by the
    // full size.
    const uint32_t wanted = size < sizeof fmt ? size : sizeof fmt;
    if (!source.ReadAt(offset, fmt, wanted)) {
        problem = "its 'fmt ' chunk is cut short; the file is damaged";
        return false;
    }
    const Format format = ReadFormat(fmt, wanted);
    if (IsCdAudio(format)) return true;
    // Tried again with the right block align to see whether that field alone is wrong. Without
    // this, the last message would call the file 44100 Hz 16-bit with 2 channels and then ask for
    // just that.
    Format aligned = format;
    aligned.blockAlign = 4;
    if (IsCdAudio(aligned)) {
        problem =
            "says 44.1 kHz 16-bit stereo PCM in its 'fmt ' chunk, but a block align of " +
            std::to_string(format.blockAlign) +
            " bytes where that format has 4; the header is damaged: " + ConversionCommand(name);
        return false;
    }
    problem = "is " + Describe(format) +
              "; a CD needs 44.1 kHz 16-bit stereo PCM: " + ConversionCommand(name);
    return false;
}

// The data chunk of declared bytes at offset, taking what the file holds. A
// size of 0 with bytes after it is a writer that never came back to set it:
// the samples run to the file's end, as ffmpeg reads them.
void TakeData(ByteSource& source, uint64_t offset, uint32_t declared, WaveLayout& layout) {
    const uint64_t left = source.Size() - offset;
    layout.dataOffset = offset;
    layout.dataBytes = declared;
    layout.sizeZero = declared == 0 && left > 0;
    if (declared == kSizeUnknown || declared > left || layout.sizeZero) layout.dataBytes = left;
    layout.cutShort = declared != kSizeUnknown && declared > left;
}

bool CheckRiff(ByteSource& source, std::string& problem) {
    uint8_t head[12];
    if (source.ReadAt(0, head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0)
        return true;
    // A file shorter than 12 bytes ends here too. The text stops after a colon because the caller
    // appends the conversion command.
    problem = "is not a RIFF WAVE file; if it holds raw CD audio, give it as BINARY on its "
              "FILE line, or convert it: ";
    return false;
}

} // namespace

std::string ConversionCommand(const std::string& name) {
    std::string in = ShellQuoted(name);
    return "sox " + in + " -r 44100 -b 16 -c 2 -e signed-integer out.wav (or ffmpeg -i " + in +
           " -ar 44100 -ac 2 -c:a pcm_s16le out.wav)";
}

bool ReadWaveHeader(ByteSource& source, const std::string& name, WaveLayout& layout,
                    std::string& problem) {
    if (!CheckRiff(source, problem)) {
        problem += ConversionCommand(name);
        return false;
    }
    bool haveFormat = false;
    uint64_t offset = 12;
    // The cap bounds the walk through a large file made of tiny chunks, where each step may
    // advance by only 8 bytes.
    for (uint32_t chunk = 0; chunk < kMaxWaveChunks; ++chunk) {
        uint8_t head[8];
        if (!source.ReadAt(offset, head, sizeof head)) {
            problem = "ends at byte " + std::to_string(offset) +
                      " without a 'data' chunk; the file holds no samples or is cut short";
            return false;
        }
        const uint32_t size = Le32(head + 4);
        offset += sizeof head;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (!CheckFormat(source, name, offset, size, problem)) return false;
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            // Without a format the samples cannot be judged, and a 'fmt ' chunk further on is not
            // searched for.
            if (haveFormat) {
                TakeData(source, offset, size, layout);
                return true;
            }
            problem = "has its 'data' chunk before any 'fmt ' chunk, so its format is unknown: " +
                      ConversionCommand(name);
            return false;
        }
        // Chunks are padded to an even size.
        const uint64_t next = offset + size + (size & 1);
        // The sum is made in 64 bits, so a size near 4 GiB cannot wrap and send the walk
        // backwards. A chunk of 17 bytes with its head at 12 has its data at 20 and the next head
        // at 38. Ending exactly at the file's end passes here; the next read of a head then fails
        // and reports the missing data chunk.
        if (next > source.Size()) {
            problem = "has a chunk " + ChunkName(head) + " at byte " +
                      std::to_string(offset - sizeof head) + " of " + std::to_string(size) +
                      " bytes, past the file's end, before its 'data' chunk; the file is cut "
                      "short or damaged";
            return false;
        }
        offset = next;
    }
    problem = "has more than " + std::to_string(kMaxWaveChunks) +
              " chunks before its 'data' chunk; the file is damaged: " + ConversionCommand(name);
    return false;
}

} // namespace cddrive
