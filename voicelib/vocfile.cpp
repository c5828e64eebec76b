#include "voicelib/vocfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/card_rates.h"
#include "platform/files/open_regular.h"
#include "platform/files/replace_file.h"
#include "voicelib/sample_rate.h"

namespace {

using voicelib::voc_sample_limit;
constexpr std::uint16_t voc_version = 0x010A;  // 1.10
constexpr std::uint8_t block_end = 0;
constexpr std::uint8_t block_sound = 1;
constexpr std::uint8_t block_continuation = 2;
constexpr std::uint8_t block_sound_new = 9;  // 32-bit rate, bits, channels and a codec id
constexpr std::int32_t new_header_size = 12;
constexpr std::uint16_t codec_u8 = 0;   // unsigned 8-bit PCM
constexpr std::uint16_t codec_s16 = 4;  // signed 16-bit PCM, low byte first
// The highest rate byte whose rate fits the 16 bits of sample_rate.
constexpr int highest_rate_byte = pc::card::highest_16_bit_time_constant;

constexpr const char* invalid_text = "Invalid VOC file format.\n";
constexpr const char* refusal_format =
    "Only 8-bit and 16-bit PCM, mono or stereo, is read; "
    "this file holds %s.\n";
constexpr const char* rate_refusal_format =
    "The file's rate is %lu Hz; a VOC file loads at %u to %u Hz.\n";

constexpr std::uint16_t check_code_of(std::uint16_t version) {
    return static_cast<std::uint16_t>(~version + 0x1234);
}

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// How the samples of a block are stored: unsigned 8-bit or signed 16-bit (low byte first)
// samples, one or two channels interleaved.
struct Encoding {
    std::size_t sample_bytes = 1;
    std::size_t channels = 1;
    std::size_t frame_bytes() const { return sample_bytes * channels; }
};

// What a read found. A continuation block goes on in the encoding of the block before it, and
// a frame may be split between the two: its first bytes wait in partial.
struct Sound {
    std::vector<std::int8_t> samples;
    bool rate_seen = false;
    std::uint16_t rate = 0;
    Encoding encoding;
    std::vector<unsigned char> partial;
    std::string refused;  // what the file holds, when that is sound in an encoding not read
    std::uint32_t refused_rate = 0;  // the rate of a block above the highest rate kept, in Hz
    int block_type = -1;             // the block being read, and where its header begins
    long block_at = -1;
};

// A 16-bit sample narrowed to 8 bits: s / 256 rounded half away from zero, at most 127.
std::int8_t narrow(std::int16_t s) {
    const int v = s >= 0 ? (s + 128) >> 8 : -((128 - s) >> 8);
    return static_cast<std::int8_t>(std::min(v, 127));
}

// The name of an encoding that is not read, by the codec id of a type-9 block (the packing
// byte of a type-1 block uses the same numbers up to 3).
std::string encoding_name(unsigned codec, const char* id_name) {
    switch (codec) {
        case 1:
        case 0x200:
            return "4-bit ADPCM";
        case 2:
            return "2.6-bit ADPCM";
        case 3:
            return "2-bit ADPCM";
        case 6:
            return "A-law";
        case 7:
            return "mu-law";
        default:
            return "sound in an unknown encoding (" + std::string(id_name) + " " +
                   std::to_string(codec) + ")";
    }
}

// Each reader returns true when its part of the file is there and well formed. A load that meets
// a malformed part and one that meets the end of the file too soon fail alike, with one line.
// The header's reader puts what is wrong with it in why.
bool read_header(std::FILE* in, VOC_HEADER& header, std::string& why) {
    unsigned char raw[sizeof(VOC_HEADER)];
    if (std::fread(raw, 1, sizeof raw, in) != sizeof raw) {
        why = "it is shorter than a VOC file's header (26 bytes)";
        return false;
    }
    std::memcpy(header.mark, raw, sizeof header.mark);
    header.datablock_offset = le16(raw + 20);
    header.version = le16(raw + 22);
    header.check_code = le16(raw + 24);
    if (std::memcmp(header.mark, CREATIVE_MARK, sizeof header.mark) != 0) {
        why = "it does not begin with \"Creative Voice File\", so it is no VOC file";
        return false;
    }
    if (check_code_of(header.version) != header.check_code) {
        why = "its header's check code does not match its version";
        return false;
    }
    return true;
}

// Why a read of the blocks failed, in words for the user.
std::string blocks_failure(std::FILE* in, const Sound& sound) {
    if (!sound.refused.empty())
        return "it holds " + sound.refused + "; only 8-bit and 16-bit PCM, mono or stereo, is read";
    if (sound.refused_rate != 0)
        return "its rate is " + std::to_string(sound.refused_rate) + " Hz; a VOC file loads at " +
               std::to_string(rate_of_time_constant(0)) + " to " +
               std::to_string(rate_of_time_constant(highest_rate_byte)) + " Hz";
    if (std::feof(in) != 0 || sound.block_type < 0) return "it ends before its end byte";
    return "its block of type " + std::to_string(sound.block_type) + " at byte " +
           std::to_string(sound.block_at) + " is malformed";
}

// Appends the samples of the next blklen bytes of the stream, in the sound's encoding and of
// its first channel, as far as the limit leaves room, and steps over the rest.
bool take_samples(std::FILE* in, std::int32_t blklen, Sound& sound) {
    const std::size_t frame = sound.encoding.frame_bytes();
    const std::size_t room = voc_sample_limit - sound.samples.size();
    const std::size_t wanted = room == 0 ? 0 : room * frame - sound.partial.size();
    const auto len =
        static_cast<std::size_t>(std::min<std::int64_t>(blklen, static_cast<std::int64_t>(wanted)));
    std::vector<unsigned char> bytes;
    bytes.swap(sound.partial);
    const std::size_t kept = bytes.size();
    bytes.resize(kept + len);
    if (std::fread(bytes.data() + kept, 1, len, in) != len) return false;
    const std::size_t whole = bytes.size() / frame * frame;
    for (std::size_t at = 0; at < whole; at += frame) {
        const unsigned char* p = bytes.data() + at;
        sound.samples.push_back(sound.encoding.sample_bytes == 1
                                    ? static_cast<std::int8_t>(p[0] + 128)
                                    : narrow(static_cast<std::int16_t>(le16(p))));
    }
    sound.partial.assign(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end());
    return blklen <= static_cast<std::int32_t>(len) ||
           std::fseek(in, blklen - static_cast<long>(len), SEEK_CUR) == 0;
}

// Reads the 12 bytes that open a type-9 block and sets the sound's rate and encoding from them.
// Returns false for a malformed header, or one of an encoding that is not read (sound.refused
// then says which). A header with rate 0 and no samples after it describes nothing and is
// stepped over; *skip is set then.
bool read_new_header(std::FILE* in, std::int32_t samples_len, Sound& sound, bool* skip) {
    unsigned char raw[new_header_size];
    if (std::fread(raw, 1, sizeof raw, in) != sizeof raw) return false;
    const std::uint32_t rate = le32(raw);
    const unsigned bits = raw[4];
    const unsigned channels = raw[5];
    const unsigned codec = le16(raw + 6);
    *skip = rate == 0 && samples_len == 0;
    if (*skip) return true;

    Encoding encoding;
    if (codec == codec_u8 || codec == codec_s16) {
        encoding.sample_bytes = codec == codec_u8 ? 1 : 2;
        if (bits != 8 * encoding.sample_bytes) return false;  // the codec's size, or nothing
    } else {
        sound.refused = encoding_name(codec, "codec");
        return false;
    }
    if (channels == 0) return false;
    if (channels > 2) {
        sound.refused = "sound of " + std::to_string(channels) + " channels";
        return false;
    }
    encoding.channels = channels;
    if (rate == 0) return false;
    const std::uint8_t tc = pc::card::nearest_time_constant(rate);
    if (rate > 0xFFFF || tc > highest_rate_byte) {
        sound.refused_rate = rate;
        return false;
    }
    sound.rate = rate_of_time_constant(tc);
    sound.rate_seen = true;
    sound.encoding = encoding;
    sound.partial.clear();
    return true;
}

// Whether the 9 bytes at the end of a file make a list of blocks by themselves: block headers
// whose lengths lead to an end byte.
bool is_block_list(const unsigned char* tail) {
    std::size_t at = 0;
    while (at + 4 <= 9 && tail[at] != block_end)
        at += 4 + static_cast<std::size_t>(tail[at + 1] | tail[at + 2] << 8 | tail[at + 3] << 16);
    return at < 9 && tail[at] == block_end;
}

// sox gives a type-9 block a length 8 bytes short of its body, and ends the file with the end
// byte right after the body. So when the body as its length has it is followed by exactly 9
// bytes, the last an end byte, that are no list of blocks, the block takes the 8 bytes too.
// The stream is left where it was.
bool length_short_by_8(std::FILE* in, std::int32_t blklen) {
    const long start = std::ftell(in);
    if (start < 0 || std::fseek(in, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(in);
    bool short_by_8 = false;
    if (size == start + blklen + 9 && std::fseek(in, start + blklen, SEEK_SET) == 0) {
        unsigned char tail[9];
        short_by_8 = std::fread(tail, 1, sizeof tail, in) == sizeof tail && tail[8] == block_end &&
                     !is_block_list(tail);
    }
    return std::fseek(in, start, SEEK_SET) == 0 && short_by_8;
}

// Walks the block list up to its end byte.
bool read_blocks(std::FILE* in, Sound& sound) {
    for (;;) {
        BLOCK_HEADER block;
        sound.block_at = std::ftell(in);
        sound.block_type = -1;
        const int type = std::getc(in);
        if (type == EOF) return false;
        block.blocktype = static_cast<std::uint8_t>(type);
        sound.block_type = type;
        if (block.blocktype == block_end) return true;
        if (std::fread(block.blklen, 1, 3, in) != 3) return false;
        std::int32_t blklen = block.blklen[0] | block.blklen[1] << 8 | block.blklen[2] << 16;

        if (block.blocktype == block_sound) {
            if (blklen < 2) return false;  // no room for the rate and packing bytes
            blklen -= 2;
            const int sr = std::getc(in);
            const int pack = std::getc(in);  // 0: unsigned 8-bit; others: compressed
            if (sr == EOF || pack == EOF) return false;
            if (sr > highest_rate_byte) {
                sound.refused_rate = pc::card::whole_rate_hz(static_cast<std::uint8_t>(sr));
                return false;
            }
            if (pack != 0) {
                sound.refused = encoding_name(static_cast<unsigned>(pack), "packing byte");
                return false;
            }
            // Every sound-data block sets the rate, also one whose samples find no room.
            sound.rate = rate_of_time_constant(static_cast<std::uint8_t>(sr));
            sound.rate_seen = true;
            sound.encoding = Encoding{};
            sound.partial.clear();
            if (!take_samples(in, blklen, sound)) return false;
        } else if (block.blocktype == block_sound_new) {
            if (blklen < new_header_size) return false;
            blklen -= new_header_size;
            bool skip = false;
            if (!read_new_header(in, blklen, sound, &skip)) return false;
            if (!skip && length_short_by_8(in, blklen)) blklen += 8;
            if (!skip && !take_samples(in, blklen, sound)) return false;
        } else if (block.blocktype == block_continuation) {
            if (!take_samples(in, blklen, sound)) return false;
        } else if (std::fseek(in, blklen, SEEK_CUR) != 0) {
            return false;
        }
    }
}

// The whole file into sound; false when it is no valid VOC file, or holds what is not read,
// with the reason in why.
bool read_voc(std::FILE* in, Sound& sound, std::string& why) {
    VOC_HEADER header;
    if (!read_header(in, header, why)) return false;
    if (std::fseek(in, header.datablock_offset, SEEK_SET) == 0 && read_blocks(in, sound))
        return true;
    why = blocks_failure(in, sound);
    return false;
}

// The lines a load says of a file it refuses.
std::string refusal_lines(const Sound& sound) {
    char line[256];
    std::string text = invalid_text;
    if (!sound.refused.empty()) {
        std::snprintf(line, sizeof line, refusal_format, sound.refused.c_str());
        text += line;
    }
    if (sound.refused_rate != 0) {
        std::snprintf(line, sizeof line, rate_refusal_format,
                      static_cast<unsigned long>(sound.refused_rate),
                      static_cast<unsigned>(rate_of_time_constant(0)),
                      static_cast<unsigned>(rate_of_time_constant(highest_rate_byte)));
        text += line;
    }
    return text;
}

}  // namespace

namespace voicelib {

VocSound read_voc(const std::string& path) {
    VocSound result;
    if (path.find('\0') != std::string::npos) {
        result.why = "the name holds a zero byte";
        return result;
    }
    // Only a regular file: a FIFO or a device fails at once, as a file that cannot be opened.
    const File in(platform::open_regular_stream(path.c_str(), result.why));
    if (!in) return result;

    Sound sound;
    sound.samples.reserve(voc_sample_limit);
    if (!read_voc(in.get(), sound, result.why)) {
        result.lines = refusal_lines(sound);
        return result;
    }
    if (sound.samples.empty()) {
        result.why = "it holds no sound";
        return result;
    }
    result.samples = std::move(sound.samples);
    if (sound.rate_seen) result.rate = sound.rate;
    return result;
}

bool write_voc(const std::string& path, std::span<const std::int8_t> samples, std::uint16_t rate) {
    if (path.find('\0') != std::string::npos) return false;
    // The rate byte must be one a load takes back at the same rate: a rate of 0 would divide by
    // it, one below 3892 Hz wraps to a byte of another rate, one above 62500 Hz is a byte above
    // 240, which no 16-bit rate holds.
    const std::uint32_t period = rate == 0 ? 0 : 1000000u / rate;  // 256 - byte
    if (period == 0 || period > 256 || period < 256 - highest_rate_byte) return false;
    const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(samples.size(), 0xFFFF));
    std::vector<unsigned char> bytes;
    bytes.reserve(33u + length);
    bytes.insert(bytes.end(), CREATIVE_MARK, CREATIVE_MARK + 20);
    const auto put16 = [&bytes](std::uint16_t v) {
        bytes.push_back(static_cast<unsigned char>(v & 0xFF));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
    };
    put16(sizeof(VOC_HEADER));
    put16(voc_version);
    put16(check_code_of(voc_version));

    const std::uint32_t blklen = length + 2u;  // rate and packing bytes, then the samples
    bytes.push_back(block_sound);
    bytes.push_back(static_cast<unsigned char>(blklen & 0xFF));
    bytes.push_back(static_cast<unsigned char>((blklen >> 8) & 0xFF));
    bytes.push_back(static_cast<unsigned char>(blklen >> 16));
    bytes.push_back(time_constant(rate));
    bytes.push_back(0);  // pack: unpacked 8-bit
    for (std::uint32_t k = 0; k < length; ++k)
        bytes.push_back(static_cast<unsigned char>(samples[k] + 128));
    bytes.push_back(block_end);

    return platform::replace_file(path.c_str(), bytes.data(), bytes.size());
}

}  // namespace voicelib

std::string voc_refusal(const std::string& filename) {
    std::string ignored;
    const File in(platform::open_regular_stream(filename.c_str(), ignored));
    char mark[sizeof CREATIVE_MARK - 1] = {};
    if (!in || std::fread(mark, 1, sizeof mark, in.get()) != sizeof mark ||
        std::memcmp(mark, CREATIVE_MARK, sizeof mark) != 0 ||
        std::fseek(in.get(), 0, SEEK_SET) != 0)
        return {};
    Sound sound;
    if (read_voc(in.get(), sound, ignored) || (sound.refused.empty() && sound.refused_rate != 0))
        return {};
    std::string line = refusal_lines(sound);
    for (char& c : line)
        if (c == '\n') c = ' ';
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}
