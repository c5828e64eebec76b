// VOC files in the encodings other tools write: the files of sox and ffmpeg load as sox itself
// decodes them, and the encodings that are not read are refused with a line saying what they are.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/unit/shell_tools.h"
#include "tests/unit/voc_test_support.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"
#include "voicelib/vocfile.h"

namespace {

using test_support::have;
using test_support::quoted;
using test_support::run;
using test_support::Shell;

using test_support::ConsoleCapture;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::VocBuilder;
using test_support::write_bytes;

const std::string invalid = "Invalid VOC file format.\n";
const std::string only_pcm = "Only 8-bit and 16-bit PCM, mono or stereo, is read; this file holds ";

std::int8_t narrowed(std::int16_t s) {
    return static_cast<std::int8_t>(std::clamp<long>(std::lround(s / 256.0), -128, 127));
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A 16-bit WAV file at 22050 Hz: a 440 Hz tone on the left (or only) channel and a 1000 Hz one,
// at another level, on the right, so that reading the wrong channel shows.
void write_wav(const std::string& name, std::size_t frames, int channels) {
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 22050;
        put16(data,
              static_cast<std::uint16_t>(std::lround(26000 * std::sin(6.283185307 * 440 * t))));
        if (channels == 2)
            put16(data, static_cast<std::uint16_t>(
                            std::lround(-9000 * std::sin(6.283185307 * 1000 * t))));
    }
    std::vector<std::uint8_t> wav{'R', 'I', 'F', 'F'};
    put32(wav, static_cast<std::uint32_t>(36 + data.size()));
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, static_cast<std::uint32_t>(channels));
    put32(wav, 22050);
    put32(wav, static_cast<std::uint32_t>(22050 * 2 * channels));
    put16(wav, static_cast<std::uint32_t>(2 * channels));
    put16(wav, 16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put32(wav, static_cast<std::uint32_t>(data.size()));
    wav.insert(wav.end(), data.begin(), data.end());
    write_bytes(name, wav);
}

struct PeerCase {
    const char* name;
    const char* tool;  // "sox" or "ffmpeg"
    const char* options;
    int channels;        // of the WAV file it is made from
    std::size_t frames;  // of the WAV file
    int first_block;     // the type of the first block the tool writes
    // sox writes the length of a type-9 block 8 bytes short, and its own decoding stops there;
    // the load takes the whole block.
    std::size_t sox_misses = 0;  // samples at the end
};

// 22050 Hz is read at 22222 Hz, the rate of the nearest time constant (211), and the same rate
// byte is what sox and ffmpeg write in a type-1 block.
const PeerCase peer_cases[] = {
    {"sox_u8", "sox", "-b 8 -e unsigned", 1, 4410, 1},
    {"sox_s16", "sox", "-b 16 -e signed", 1, 4410, 9, 4},
    {"sox_s16_stereo", "sox", "-c 2", 2, 4410, 9, 2},
    {"ffmpeg_default", "ffmpeg", "", 1, 4410, 9},
    {"ffmpeg_u8", "ffmpeg", "-acodec pcm_u8", 1, 4410, 1},
    {"ffmpeg_stereo", "ffmpeg", "", 2, 4410, 9},
    // 44100 frames of four bytes: the limit counts samples loaded, not bytes read.
    {"ffmpeg_stereo_long", "ffmpeg", "", 2, 44100, 9},
};

TEST(VocCodecs, PeerFilesLoadAsSoxDecodesThem) {
    if (!have("sox")) {
        if (std::getenv("CI") != nullptr) FAIL() << "sox is missing";
        GTEST_SKIP() << "sox is not installed";
    }
    TempDir dir;
    for (const PeerCase& c : peer_cases) {
        SCOPED_TRACE(c.name);
        if (!have(c.tool)) {
            if (std::getenv("CI") != nullptr) ADD_FAILURE() << c.tool << " is missing";
            continue;
        }
        const std::string wav = dir.file(std::string(c.name) + ".wav");
        const std::string voc = dir.file(std::string(c.name) + ".voc");
        write_wav(wav, c.frames, c.channels);
        const std::string make =
            std::string(c.tool) == "sox"
                ? "sox " + quoted(wav) + " " + c.options + " " + quoted(voc)
                : "ffmpeg -v error -y -i " + quoted(wav) + " " + c.options + " " + quoted(voc);
        const Shell made = run(make);
        ASSERT_EQ(made.status, 0) << made.output;
        const std::vector<std::uint8_t> bytes = read_bytes(voc);
        ASSERT_GT(bytes.size(), 26u);
        EXPECT_EQ(bytes[26], c.first_block);

        const std::string raw = dir.file(std::string(c.name) + ".raw");
        const Shell decoded =
            run("sox " + quoted(voc) + " -t raw -e signed -b 16 " + quoted(raw) + " remix 1");
        ASSERT_EQ(decoded.status, 0) << decoded.output;
        const std::vector<std::uint8_t> ref_bytes = read_bytes(raw);
        std::vector<std::int8_t> expected;
        for (std::size_t i = 0; i + 1 < ref_bytes.size() && expected.size() < 40000; i += 2)
            expected.push_back(
                narrowed(static_cast<std::int16_t>(ref_bytes[i] | ref_bytes[i + 1] << 8)));
        const std::size_t loads = std::min<std::size_t>(c.frames, 40000);
        ASSERT_EQ(expected.size() + c.sox_misses, loads);

        std::vector<std::int8_t> buffer(40000);
        std::uint16_t count = 0;
        sample_rate = 4321;
        ConsoleCapture console;
        EXPECT_EQ(load_voc(voc.c_str(), buffer.data(), &count), loads);
        EXPECT_EQ(console.text(), "");
        EXPECT_EQ(count, loads);
        EXPECT_EQ(sample_rate, 22222);
        sample_rate = 8000;
        std::size_t off = 0;
        for (std::size_t i = 0; i < std::min<std::size_t>(count, expected.size()); ++i)
            if (std::abs(buffer[i] - expected[i]) > 1 && off++ < 5)
                ADD_FAILURE() << "sample " << i << ": " << int(buffer[i]) << ", sox "
                              << int(expected[i]);
    }
}

// A type-9 block: rate, bits per sample, channels, codec id, four reserved bytes, then body.
std::vector<std::uint8_t> new_block(std::uint32_t rate, std::uint8_t bits, std::uint8_t channels,
                                    std::uint16_t codec, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out;
    put32(out, rate);
    out.push_back(bits);
    out.push_back(channels);
    put16(out, codec);
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Little-endian bytes of 16-bit samples.
std::vector<std::uint8_t> s16(const std::vector<int>& samples) {
    std::vector<std::uint8_t> out;
    for (const int s : samples) put16(out, static_cast<std::uint16_t>(s));
    return out;
}

struct MadeCase {
    const char* name;
    VocBuilder file;
    std::vector<std::int8_t> samples;  // empty: refused
    std::uint16_t rate;
    std::string message;
};

std::vector<MadeCase> made_cases() {
    const std::vector<std::uint8_t> two{1, 2};
    std::vector<MadeCase> cases;
    const auto add = [&cases](const char* name, VocBuilder file, std::vector<std::int8_t> samples,
                              std::uint16_t rate, std::string message) {
        file.end();
        cases.push_back({name, std::move(file), std::move(samples), rate, std::move(message)});
    };
    // Narrowing rounds half away from zero and holds 32767 to 127.
    add("narrowing",
        VocBuilder().block(
            9, new_block(8000, 16, 1, 4,
                         s16({0, 127, 128, -128, -129, 383, 384, 32767, -32768, -32767}))),
        {0, 0, 1, -1, -1, 1, 2, 127, -128, -128}, 8000, "");
    // The left channel of stereo, with a frame split between a block and its continuation.
    add("stereo_split_frame",
        VocBuilder()
            .block(9, new_block(8000, 16, 2, 4, {0x00, 0x01, 0x00, 0x7F, 0x00}))
            .block(2, {0xFF, 0x00, 0x80, 0x00, 0x00}),
        {1, -1}, 8000, "");
    add("u8_stereo", VocBuilder().block(9, new_block(8000, 8, 2, 0, {130, 7, 120, 9, 255})),
        {2, -8}, 8000, "");
    // A type-1 block after a 16-bit one puts its continuation back to unsigned 8-bit.
    add("type_1_after_9",
        VocBuilder().block(9, new_block(8000, 16, 1, 4, s16({512}))).sound(156, {}).block(2, two),
        {2, -127, -126}, 10000, "");
    // Rates go to the nearest time constant: 11025 Hz to 165 (10989 Hz, not 11111), 44100 Hz to
    // 233, 1000 Hz to 0; 64500 Hz is nearer to 240 than to 241, 64600 Hz is not.
    add("rate_11025", VocBuilder().block(9, new_block(11025, 8, 1, 0, two)), {-127, -126}, 10989,
        "");
    add("rate_44100", VocBuilder().block(9, new_block(44100, 8, 1, 0, two)), {-127, -126}, 43478,
        "");
    add("rate_1000", VocBuilder().block(9, new_block(1000, 8, 1, 0, two)), {-127, -126}, 3906, "");
    add("rate_64500", VocBuilder().block(9, new_block(64500, 8, 1, 0, two)), {-127, -126}, 62500,
        "");
    // A rate above the highest a load keeps is refused with a line that says both.
    add("rate_64600", VocBuilder().block(9, new_block(64600, 8, 1, 0, two)), {}, 0,
        invalid + "The file's rate is 64600 Hz; a VOC file loads at 3906 to 62500 Hz.\n");
    add("rate_96000", VocBuilder().block(9, new_block(96000, 8, 1, 0, two)), {}, 0,
        invalid + "The file's rate is 96000 Hz; a VOC file loads at 3906 to 62500 Hz.\n");
    add("rate_65536", VocBuilder().block(9, new_block(65536, 8, 1, 0, two)), {}, 0,
        invalid + "The file's rate is 65536 Hz; a VOC file loads at 3906 to 62500 Hz.\n");
    add("rate_0", VocBuilder().block(9, new_block(0, 8, 1, 0, two)), {}, 0, invalid);
    // A codec whose bits do not fit it, and a block too short for its header.
    add("bits_mismatch", VocBuilder().block(9, new_block(8000, 16, 1, 0, two)), {}, 0, invalid);
    add("no_channels", VocBuilder().block(9, new_block(8000, 8, 0, 0, two)), {}, 0, invalid);
    add("short_header", VocBuilder().block(9, {0x40, 0x1F, 0, 0, 8, 1, 0, 0}), {}, 0, invalid);
    // Encodings that are not read, also after a good block.
    struct Refused {
        const char* name;
        std::uint16_t codec;
        const char* holds;
    };
    for (const Refused& r :
         {Refused{"adpcm4", 1, "4-bit ADPCM"}, Refused{"adpcm26", 2, "2.6-bit ADPCM"},
          Refused{"adpcm2", 3, "2-bit ADPCM"}, Refused{"alaw", 6, "A-law"},
          Refused{"mulaw", 7, "mu-law"}, Refused{"adpcm4_16", 0x200, "4-bit ADPCM"},
          Refused{"codec5", 5, "sound in an unknown encoding (codec 5)"}})
        add(r.name, VocBuilder().sound(131, two).block(9, new_block(8000, 4, 1, r.codec, two)), {},
            0, invalid + only_pcm + r.holds + ".\n");
    add("four_channels", VocBuilder().block(9, new_block(8000, 8, 4, 0, two)), {}, 0,
        invalid + only_pcm + "sound of 4 channels.\n");
    add("packed_2bit", VocBuilder().block(1, {131, 3, 1, 2}), {}, 0,
        invalid + only_pcm + "2-bit ADPCM.\n");
    add("packed_unknown", VocBuilder().block(1, {131, 9, 1, 2}), {}, 0,
        invalid + only_pcm + "sound in an unknown encoding (packing byte 9).\n");
    return cases;
}

TEST(VocCodecs, HandMadeBlocksLoadOrAreRefused) {
    TempDir dir;
    for (MadeCase& c : made_cases()) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.file(std::string(c.name) + ".voc");
        write_bytes(name, c.file.bytes());
        std::vector<std::int8_t> buffer(40000, 0x55);
        std::uint16_t count = 1234;
        sample_rate = 4321;
        ConsoleCapture console;
        const std::uint16_t loaded = load_voc(name.c_str(), buffer.data(), &count);
        EXPECT_EQ(console.text(), c.message);
        if (c.samples.empty()) {
            EXPECT_EQ(loaded, 0);
            EXPECT_EQ(count, 1234);
            EXPECT_EQ(sample_rate, 4321);
        } else {
            EXPECT_EQ(loaded, c.samples.size());
            EXPECT_EQ(count, loaded);
            EXPECT_EQ(std::vector<std::int8_t>(buffer.begin(), buffer.begin() + loaded), c.samples);
            EXPECT_EQ(buffer[loaded], 0x55);
            EXPECT_EQ(sample_rate, c.rate);
        }
        sample_rate = 8000;
    }
}

}  // namespace
