// WAV files at the load and save prompts: round trips, the card rates and quantisation, what a
// load refuses, and files read and written by sox and ffmpeg. A missing peer skips its tests on
// a developer's machine and fails them in CI (CI set in the environment).
#include "platform/audio/wav_files.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/card_rates.h"
#include "tests/unit/shell_tools.h"
#include "tests/unit/voc_test_support.h"
#include "tests/unit/wav_files.h"
#include "voicelib/voice_state.h"

namespace {

using test_support::quoted;
using test_support::run;
using test_support::Shell;
using test_support::test_sound;

using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;
using test_support::write_wav;

constexpr double pi = 3.14159265358979323846;

std::vector<std::int8_t> as_signed(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A loaded sound: its samples and rate, or no samples when the load failed.
struct Loaded {
    std::vector<std::int8_t> samples;
    std::uint16_t rate = 0;
};
Loaded load(const std::string& path) {
    std::vector<std::int8_t> buffer(sample_buffer_bytes);
    Loaded loaded;
    const std::uint16_t n = audio::load_wav(path, buffer.data(), sample_buffer_bytes, &loaded.rate);
    loaded.samples.assign(buffer.begin(), buffer.begin() + n);
    return loaded;
}

TEST(WavFiles, NamesThatAreWav) {
    struct Case {
        const char* name;
        bool wav;
    };
    const Case cases[] = {{"a.wav", true},   {"a.WAV", true},     {"a.WaV", true},
                          {".wav", true},    {"dir/x.wav", true}, {"a.voc", false},
                          {"a.wav ", false}, {"awav", false},     {"a.wa", false},
                          {"", false},       {"a.wav.voc", false}};
    for (const Case& c : cases) EXPECT_EQ(audio::is_wav_name(c.name), c.wav) << c.name;
}

TEST(WavFiles, NearestCardRate) {
    struct Case {
        double rate;
        int tc;
    };
    const Case cases[] = {{8000, 131},  {11111, 166}, {11025, 165}, {11112, 166},
                          {44100, 233}, {48000, 235}, {22050, 211}, {3906, 0},
                          {1, 0},       {62500, 240}, {96000, 240}, {1000000, 240}};
    for (const Case& c : cases)
        EXPECT_EQ(pc::card::nearest_16_bit_time_constant(c.rate), c.tc) << c.rate << " Hz";
}

TEST(WavFiles, SaveThenLoadGivesTheSamplesAndRate) {
    TempDir dir;
    const std::vector<std::int8_t> sound = test_sound(sample_buffer_bytes);
    for (std::uint16_t rate : {3906, 8000, 11111, 22222, 62500}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        const std::string path = dir.file("round.WAV");
        ASSERT_TRUE(
            audio::save_wav(path, sound.data(), static_cast<std::uint16_t>(sound.size()), rate));
        const Loaded loaded = load(path);
        EXPECT_EQ(loaded.rate, rate);
        EXPECT_EQ(loaded.samples, sound);
    }
}

// At the card's rate nothing is resampled: each sample is clamp(round(128 x), -128, 127) of
// the mean of its frame's channels (here both the same).
TEST(WavFiles, SamplesQuantisedAtTheCardRate) {
    TempDir dir;
    const std::string path = dir.file("q.wav");
    const float left[] = {0.0f,         1.0f,     -1.0f,      1.5f,        -1.5f,
                          0.5f,         -0.5f,    0.5f / 128, -0.5f / 128, 0.49f / 128,
                          126.6f / 128, INFINITY, -INFINITY,  NAN};
    const std::vector<std::int8_t> expected = {0, 127, -128, 127, -128, 64,   -64,
                                               1, -1,  0,    127, 127,  -128, 0};
    std::vector<float> frames;
    for (float x : left) {
        frames.push_back(x);
        frames.push_back(x);
    }
    write_wav(path, 8000, SF_FORMAT_FLOAT, frames, 2);
    const Loaded loaded = load(path);
    EXPECT_EQ(loaded.rate, 8000);
    EXPECT_EQ(loaded.samples, expected);
}

// The channels are mixed to one as sox -c 1 mixes them, the mean of each frame: a voice on the
// right channel only is heard at half its level, opposite channels cancel.
TEST(WavFiles, ChannelsAreMixedToTheirMean) {
    TempDir dir;
    struct Case {
        const char* name;
        int channels;
        std::vector<float> frame;
        std::int8_t sample;
    };
    const Case cases[] = {
        {"the right channel only", 2, {0.0f, 0.5f}, 32},
        {"the left channel only", 2, {-0.5f, 0.0f}, -32},
        {"opposite channels", 2, {0.5f, -0.5f}, 0},
        {"three channels", 3, {0.75f, 0.0f, -0.375f}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> frames;
        for (int i = 0; i < 100; ++i) frames.insert(frames.end(), c.frame.begin(), c.frame.end());
        write_wav(dir.file("mix.wav"), 8000, SF_FORMAT_FLOAT, frames, c.channels);
        EXPECT_EQ(load(dir.file("mix.wav")).samples, std::vector<std::int8_t>(100, c.sample));
    }
    // A stereo word at 44100 Hz with the voice on the right: the loaded sound is that voice.
    std::vector<short> stereo;
    for (int i = 0; i < 4410; ++i) {
        stereo.push_back(0);
        stereo.push_back(static_cast<short>(16000 * std::sin(2 * pi * 440 * i / 44100.0)));
    }
    write_wav(dir.file("right.wav"), 44100, SF_FORMAT_PCM_16, stereo, 2);
    const Loaded right = load(dir.file("right.wav"));
    EXPECT_EQ(right.rate, 43478);
    int peak = 0;
    for (std::int8_t v : right.samples) peak = std::max(peak, std::abs(int{v}));
    EXPECT_NEAR(peak, 31, 2);  // half of 16000 / 32768 of 128
}

// A load tells how much of the file it kept: all of it, or the first part that fills the
// buffer, with the file's length.
TEST(WavFiles, ALoadSaysWhenItKeptOnlyTheStart) {
    TempDir dir;
    struct Case {
        const char* name;
        int rate;
        int frames;
        bool cut;
        double kept;
        double file;
    };
    const Case cases[] = {
        {"9.4 s at 44100 Hz", 44100, 414540, true, 40000 / 43478.0, 9.4},
        {"exactly the buffer at 8000 Hz", 8000, 40000, false, 5.0, 5.0},
        {"one sample more", 8000, 40001, true, 5.0, 40001 / 8000.0},
        {"a short word", 8000, 4000, false, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_wav(dir.file("long.wav"), c.rate, SF_FORMAT_PCM_16,
                  std::vector<short>(static_cast<std::size_t>(c.frames), 1000));
        std::vector<std::int8_t> buffer(sample_buffer_bytes);
        std::uint16_t rate = 0;
        audio::WavLoadNote note;
        EXPECT_GT(
            audio::load_wav(dir.file("long.wav"), buffer.data(), sample_buffer_bytes, &rate, &note),
            0);
        EXPECT_EQ(note.cut, c.cut);
        EXPECT_NEAR(note.kept_seconds, c.kept, 0.001);
        EXPECT_NEAR(note.file_seconds, c.file, 0.001);
        EXPECT_EQ(note.error, "");
    }
}

// A failed load leaves the buffer and the rate as they were, and a FIFO fails at once.
TEST(WavFiles, RefusedLoadsChangeNothing) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("x.wav").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.wav"));
    write_bytes(dir.file("text.wav"), {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'});
    write_wav(dir.file("empty.wav"), 8000, SF_FORMAT_PCM_16, std::vector<short>{});
    write_bytes(dir.file("ok.wav"), {});
    const std::string good = dir.file("good.wav");
    const std::vector<std::int8_t> one = {5};
    ASSERT_TRUE(audio::save_wav(good, one.data(), 1, 8000));
    const std::string names[] = {"x.wav",     "folder.wav", "text.wav",
                                 "empty.wav", "ok.wav",     "missing.wav"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::vector<std::int8_t> buffer(16, 42);
        std::uint16_t rate = 1234;
        const auto start = std::chrono::steady_clock::now();
        audio::WavLoadNote note;
        EXPECT_EQ(audio::load_wav(dir.file(name), buffer.data(), 16, &rate, &note), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_NE(note.error, "");  // the reason, for the user
        EXPECT_EQ(buffer, std::vector<std::int8_t>(16, 42));
        EXPECT_EQ(rate, 1234);
    }
    // A name that holds a zero byte names no file, even when its start names one.
    std::vector<std::int8_t> buffer(16, 42);
    std::uint16_t rate = 1234;
    EXPECT_EQ(audio::load_wav(good + std::string(1, '\0') + ".wav", buffer.data(), 16, &rate), 0);
    EXPECT_EQ(rate, 1234);
}

TEST(WavFiles, RefusedSavesLeaveTheTarget) {
    TempDir dir;
    const std::vector<std::int8_t> sound = test_sound(100);
    ASSERT_EQ(::mkfifo(dir.file("fifo.wav").c_str(), 0600), 0);
    EXPECT_FALSE(audio::save_wav(dir.file("fifo.wav"), sound.data(), 100, 8000));
    write_bytes(dir.file("old.wav"), {'o', 'l', 'd'});
    EXPECT_FALSE(audio::save_wav(dir.file("old.wav"), sound.data(), 100, 0));
    EXPECT_FALSE(audio::save_wav(dir.file("old.wav") + std::string(1, '\0') + ".wav", sound.data(),
                                 100, 8000));
    EXPECT_EQ(read_bytes(dir.file("old.wav")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(audio::save_wav(dir.file("no/such/folder.wav"), sound.data(), 100, 8000));
}

// The bytes this process has read through read() and the like so far, or -1 when the system
// does not say.
long long bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// Ten minutes of sound (53 MB): the first 40000 card samples, without reading the rest.
TEST(WavFiles, LongFileLoadsItsStartInBoundedTime) {
    TempDir dir;
    const std::string path = dir.file("long.wav");
    {
        std::vector<short> sound(44100 * 600);
        for (std::size_t i = 0; i < sound.size(); ++i)
            sound[i] = static_cast<short>(8000 * std::sin(2 * pi * 441 * (i % 44100) / 44100.0));
        write_wav(path, 44100, SF_FORMAT_PCM_16, sound);
    }
    const long long read_before = bytes_read();
    const auto start = std::chrono::steady_clock::now();
    const Loaded loaded = load(path);
    const auto took = std::chrono::steady_clock::now() - start;
    const long long read_after = bytes_read();
    EXPECT_EQ(loaded.rate, 43478);
    EXPECT_EQ(loaded.samples.size(), sample_buffer_bytes);
    EXPECT_LT(took, std::chrono::seconds(2));
    // About a second of the file, 88 kB, and the chunks read ahead of the resampler's output.
    if (read_before >= 0) {
        EXPECT_LT(read_after - read_before, 1'000'000);
    }
}

TEST(WavInterop, SoxAndFfmpegReadOurWav) {
    TempDir dir;
    const std::string wav = dir.file("ours.wav");
    const std::vector<std::int8_t> sound = test_sound(12345);
    ASSERT_TRUE(audio::save_wav(wav, sound.data(), 12345, 11111));
    {
        REQUIRE_TOOL("sox");
        const Shell info = run("sox --i -r " + quoted(wav));
        EXPECT_EQ(info.output, "11111\n");
        const Shell raw =
            run("sox " + quoted(wav) + " -t raw -e signed -b 8 " + quoted(dir.file("sox.raw")));
        ASSERT_EQ(raw.status, 0) << raw.output;
        EXPECT_EQ(as_signed(read_bytes(dir.file("sox.raw"))), sound);
    }
    {
        REQUIRE_TOOL("ffmpeg");
        const Shell raw =
            run("ffmpeg -v error -y -i " + quoted(wav) + " -f s8 " + quoted(dir.file("ff.raw")));
        ASSERT_EQ(raw.status, 0) << raw.output;
        EXPECT_EQ(as_signed(read_bytes(dir.file("ff.raw"))), sound);
    }
}

// sox's 16-bit 44100 Hz stereo: its channels mixed, at the nearest card rate (43478 Hz), within a
// step or two of sox's own mix (-c 1) and rate conversion.
TEST(WavInterop, WeReadSoxStereo) {
    REQUIRE_TOOL("sox");
    TempDir dir;
    const std::string wav = dir.file("sox.wav");
    const Shell made = run("sox -n -r 44100 -c 2 -b 16 " + quoted(wav) +
                           " synth 0.5 sine 300-3000 square 200 vol 0.5");
    ASSERT_EQ(made.status, 0) << made.output;
    const Shell ref = run("sox " + quoted(wav) + " -t raw -e floating-point -b 32 -c 1 " +
                          quoted(dir.file("ref.raw")) + " rate -h 43478");
    ASSERT_EQ(ref.status, 0) << ref.output;
    const std::vector<std::uint8_t> bytes = read_bytes(dir.file("ref.raw"));
    std::vector<float> expected(bytes.size() / sizeof(float));
    std::memcpy(expected.data(), bytes.data(), expected.size() * sizeof(float));

    const Loaded loaded = load(wav);
    EXPECT_EQ(loaded.rate, 43478);
    ASSERT_NEAR(static_cast<double>(loaded.samples.size()), static_cast<double>(expected.size()),
                2.0);
    int worst = 0;
    std::size_t worst_at = 0;
    for (std::size_t i = 0; i < std::min(loaded.samples.size(), expected.size()); ++i) {
        const int want = static_cast<int>(
            std::clamp(std::lround(static_cast<double>(expected[i]) * 128.0), -128L, 127L));
        const int diff = std::abs(loaded.samples[i] - want);
        if (diff > worst) {
            worst = diff;
            worst_at = i;
        }
    }
    EXPECT_LE(worst, 2) << "at sample " << worst_at;
}

}  // namespace
