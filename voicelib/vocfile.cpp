#include "voicelib/vocfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/conio/conio.h"
#include "platform/files/replace_file.h"
#include "voicelib/sample_rate.h"

namespace {

constexpr std::uint16_t voc_sample_limit = 40000;  // the size of both programs' sample buffers
constexpr std::uint16_t voc_version = 0x010A;      // 1.10
constexpr std::uint8_t block_end = 0;
constexpr std::uint8_t block_sound = 1;
constexpr std::uint8_t block_continuation = 2;
// The highest rate byte whose rate, 1000000 / (256 - byte), fits the 16 bits of sample_rate:
// 240 gives 62500 Hz, 241 would give 66666.
constexpr int highest_rate_byte = 240;

constexpr const char* invalid_text = "Invalid VOC file format.\n";
constexpr const char* save_error_text = "VOC file saving error.\n";

constexpr std::uint16_t check_code_of(std::uint16_t version) {
    return static_cast<std::uint16_t>(~version + 0x1234);
}

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// What a successful read found.
struct Sound {
    std::vector<std::int8_t> samples;
    bool rate_seen = false;
    std::uint16_t rate = 0;
};

// Each reader returns true when its part of the file is there and well formed. A load that meets
// a malformed part and one that meets the end of the file too soon fail alike, with one line.
bool read_header(std::FILE* in, VOC_HEADER& header) {
    unsigned char raw[sizeof(VOC_HEADER)];
    if (std::fread(raw, 1, sizeof raw, in) != sizeof raw) return false;
    std::memcpy(header.mark, raw, sizeof header.mark);
    header.datablock_offset = le16(raw + 20);
    header.version = le16(raw + 22);
    header.check_code = le16(raw + 24);
    if (check_code_of(header.version) != header.check_code) return false;
    return std::memcmp(header.mark, CREATIVE_MARK, sizeof header.mark) == 0;
}

// Appends the next blklen sample bytes of the stream, as far as the limit leaves room, and
// steps over the rest.
bool take_samples(std::FILE* in, std::int32_t blklen, Sound& sound) {
    const std::size_t stored = sound.samples.size();
    const auto len = static_cast<std::size_t>(
        std::min<std::int32_t>(blklen, static_cast<std::int32_t>(voc_sample_limit - stored)));
    sound.samples.resize(stored + len);
    auto* bytes = reinterpret_cast<unsigned char*>(sound.samples.data() + stored);
    if (std::fread(bytes, 1, len, in) != len) return false;
    for (std::size_t i = 0; i < len; ++i) bytes[i] = static_cast<unsigned char>(bytes[i] + 128);
    return blklen <= static_cast<std::int32_t>(len) ||
           std::fseek(in, blklen - static_cast<long>(len), SEEK_CUR) == 0;
}

// Walks the block list up to its end byte.
bool read_blocks(std::FILE* in, Sound& sound) {
    for (;;) {
        BLOCK_HEADER block;
        const int type = std::getc(in);
        if (type == EOF) return false;
        block.blocktype = static_cast<std::uint8_t>(type);
        if (block.blocktype == block_end) return true;
        if (std::fread(block.blklen, 1, 3, in) != 3) return false;
        std::int32_t blklen = block.blklen[0] | block.blklen[1] << 8 | block.blklen[2] << 16;

        if (block.blocktype == block_sound) {
            if (blklen < 2) return false;  // no room for the rate and packing bytes
            blklen -= 2;
            const int sr = std::getc(in);
            const int pack = std::getc(in);  // read and ignored: only unpacked 8-bit is known
            if (sr == EOF || pack == EOF || sr > highest_rate_byte) return false;
            // Every sound-data block sets the rate, also one whose samples find no room.
            sound.rate = rate_of_time_constant(static_cast<std::uint8_t>(sr));
            sound.rate_seen = true;
            if (!take_samples(in, blklen, sound)) return false;
        } else if (block.blocktype == block_continuation) {
            if (!take_samples(in, blklen, sound)) return false;
        } else if (std::fseek(in, blklen, SEEK_CUR) != 0) {
            return false;
        }
    }
}

// Opens a regular file for reading; anything else (a FIFO, a device, a socket, a directory,
// after links are followed) is refused without being opened, so that a load never waits on it.
// The name is looked at again on the opened descriptor, in case it changed in between.
File open_regular(const char* filename) {
    struct stat st;
    if (::stat(filename, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const int fd = ::open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    File in(::fdopen(fd, "rb"));
    if (!in) ::close(fd);
    return in;
}

}  // namespace

std::uint16_t load_voc(const char* filename, std::int8_t* buffer, std::uint16_t* length) {
    const File in(open_regular(filename));
    if (!in) return 0;

    // Everything is read into a scratch sound first; the caller's state changes only once the
    // whole file has been read.
    Sound sound;
    sound.samples.reserve(voc_sample_limit);
    VOC_HEADER header;
    const bool read = read_header(in.get(), header) &&
                      std::fseek(in.get(), header.datablock_offset, SEEK_SET) == 0 &&
                      read_blocks(in.get(), sound);
    if (!read) {
        con_printf("%s", invalid_text);
        return 0;
    }
    if (sound.samples.empty()) return 0;

    const auto count = static_cast<std::uint16_t>(sound.samples.size());
    std::copy(sound.samples.begin(), sound.samples.end(), buffer);
    *length = count;
    if (sound.rate_seen) sample_rate = sound.rate;
    return count;
}

void save_voc(const char* filename, const std::int8_t* buffer, std::uint16_t length) {
    if (sample_rate == 0) {  // the rate byte would divide by it
        con_printf("%s", save_error_text);
        return;
    }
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
    bytes.push_back(time_constant(sample_rate));
    bytes.push_back(0);  // pack: unpacked 8-bit
    for (std::uint32_t k = 0; k < length; ++k)
        bytes.push_back(static_cast<unsigned char>(buffer[k] + 128));
    bytes.push_back(block_end);

    if (!replace_file(filename, bytes.data(), bytes.size())) con_printf("%s", save_error_text);
}

std::uint16_t load_voc(const std::string& filename, std::int8_t* buffer, std::uint16_t* length) {
    if (filename.find('\0') != std::string::npos) return 0;
    return load_voc(filename.c_str(), buffer, length);
}

void save_voc(const std::string& filename, const std::int8_t* buffer, std::uint16_t length) {
    if (filename.find('\0') != std::string::npos) {
        con_printf("%s", save_error_text);
        return;
    }
    save_voc(filename.c_str(), buffer, length);
}

bool replace_file(const char* filename, const void* data, std::size_t size) {
    std::string error;
    return platform::replace_file(
        filename, [&](std::FILE* out) { return std::fwrite(data, 1, size, out) == size; }, error);
}
