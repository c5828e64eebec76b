// The file microphone on its own and through the card: which names it refuses, and how a file
// at another rate than the card's is heard across recordings, changes of rate and its end.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "voicelib/program_sound.h"
#include "wav_files.h"

namespace {

using test_support::CardTest;
using test_support::TempDir;
using test_support::write_wav;

// A sound as the samples of a 16-bit file (full scale 32767), each channel's value from
// signal(t, channel), -1 to 1.
std::vector<double> sampled(int rate_hz, long frames,
                            const std::function<double(double, int)>& signal, int channels = 1) {
    std::vector<double> values(static_cast<std::size_t>(frames) * channels);
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            values[static_cast<std::size_t>(i * channels + c)] =
                32767 * signal(static_cast<double>(i) / rate_hz, c);
    return values;
}

double tone(double t, double hz, double amplitude) {
    return amplitude * std::sin(2 * M_PI * hz * t);
}

// The card value at time t of a sound from -1 to 1, as memory format (-128 to 127).
int card_at(double x) {
    return static_cast<int>(std::clamp(std::lround(x * 128.0), -128L, 127L));
}
int heard(std::uint8_t card) {
    return int{card} - 128;
}

class MicFile : public ::testing::Test {
  protected:
    void TearDown() override { audio::set_microphone(nullptr); }
    TempDir dir;
};

TEST_F(MicFile, OnlyRegularFilesAtRatesFrom1000To384000HzAreTaken) {
    const auto short_wav = [&](const std::string& name, int rate) {
        write_wav(dir.file(name), rate, SF_FORMAT_PCM_16,
                  sampled(rate, 100, [](double, int) { return 0.25; }));
        return dir.file(name);
    };
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(short_wav("linked.wav", 8000), dir.file("link.wav"));
    std::filesystem::create_symlink(fifo, dir.file("link-to-fifo"));
    struct Case {
        std::string path;
        const char* reason;  // "" when the file is taken
    };
    const Case cases[] = {
        {fifo, "not a regular file"},  // at once: a FIFO without a writer must not block
        {dir.file("link-to-fifo"), "not a regular file"},
        {folder, "not a regular file"},
        {"/dev/null", "not a regular file"},
        {dir.file("missing.wav"), "No such file or directory"},
        {short_wav("999.wav", 999), "its rate, 999 Hz, is outside 1000 to 384000 Hz"},
        {short_wav("400000.wav", 400000), "its rate, 400000 Hz, is outside 1000 to 384000 Hz"},
        {short_wav("1000.wav", 1000), ""},
        {short_wav("384000.wav", 384000), ""},
        {dir.file("link.wav"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(audio::open_microphone_file(c.path, error), *c.reason == '\0');
        EXPECT_EQ(error, c.reason);
    }
}

TEST_F(MicFile, ChannelsAreMixedToMono) {
    // At the card's rate nothing is resampled: each frame is the mean of its channels.
    const std::vector<double> left = {0.5, -0.25, 0.75, 0.0};
    const std::vector<double> right = {0.0, -0.75, 0.25, -1.0};
    const auto stereo = [&](double t, int c) {
        const auto i = static_cast<std::size_t>(std::lround(t * 8000));
        return c == 0 ? left[i] : right[i];
    };
    write_wav(dir.file("stereo.wav"), 8000, SF_FORMAT_PCM_16, sampled(8000, 4, stereo, 2), 2);
    std::string error;
    ASSERT_TRUE(audio::open_microphone_file(dir.file("stereo.wav"), error)) << error;
    std::vector<int> got;
    for (int i = 0; i < 5; ++i) got.push_back(heard(audio::microphone().capture(8000)));
    EXPECT_THAT(got, ::testing::ElementsAre(32, -64, 64, -64, 0));
}

TEST_F(MicFile, ChangesOfRateKeepThePlaceInTime) {
    // Two tones that never line up again within the file, at 44100 Hz, heard at 8000 Hz, then
    // at rates above and below the file's, then at 8000 Hz again. At each change the sample
    // heard next is the one at the time heard so far, the card's position scaled to the new
    // rate; the resampler that starts again there starts without a jolt.
    const auto sound = [](double t) { return tone(t, 97.3, 0.3) + tone(t, 31.7, 0.2); };
    write_wav(dir.file("tones.wav"), 44100, SF_FORMAT_PCM_16,
              sampled(44100, 44100 * 6, [&](double t, int) { return sound(t); }));
    std::string error;
    ASSERT_TRUE(audio::open_microphone_file(dir.file("tones.wav"), error)) << error;
    struct Segment {
        double rate;
        int samples;
    };
    const Segment segments[] = {
        {8000, 12345}, {1e6 / 90, 7777}, {1e6 / 10, 50000}, {1e6 / 200, 3000}, {8000, 4000}};
    std::uint64_t position = 0;
    double rate = 0;
    for (const auto& s : segments) {
        SCOPED_TRACE(s.rate);
        if (rate > 0) position = static_cast<std::uint64_t>(std::llround(position * s.rate / rate));
        rate = s.rate;
        int worst = 0;
        for (int i = 0; i < s.samples; ++i, ++position) {
            const int got = heard(audio::microphone().capture(rate));
            // The file's very first samples carry the filter's start.
            if (position < 200) continue;
            worst = std::max(worst, std::abs(got - card_at(sound(position / rate))));
        }
        EXPECT_LE(worst, 3);
    }
}

TEST_F(MicFile, TheEndIsHeardWholeThenSilence) {
    // A file loud to its last frame: the samples the resampler still holds at the end are
    // heard, then silence; keys pass after 2400 samples of it.
    struct Case {
        int file_rate;
        long frames;
        double card_rate;
        int sound;  // samples before the silence
    };
    const Case cases[] = {
        {8000, 7919, 8000, 7919},
        {44100, 44100, 8000, 8000},
        {16000, 8000, 1e6 / 90, 5556},
        {1000, 500, 8000, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_rate);
        write_wav(
            dir.file("loud.wav"), c.file_rate, SF_FORMAT_PCM_16,
            sampled(c.file_rate, c.frames, [](double t, int) { return tone(t, 400, 0.5) + 0.3; }));
        std::string error;
        ASSERT_TRUE(audio::open_microphone_file(dir.file("loud.wav"), error)) << error;
        int samples = 0;
        int last_sound = 0;
        while (!audio::keys_pass() && samples < 100000) {
            if (audio::microphone().capture(c.card_rate) != 128) last_sound = samples + 1;
            ++samples;
        }
        EXPECT_NEAR(last_sound, c.sound, 2);
        EXPECT_EQ(samples, last_sound + 2400);
    }
}

class MicFileCard : public CardTest {
  protected:
    TempDir dir;
    std::vector<std::int8_t> buffer = std::vector<std::int8_t>(40000);
};

TEST_F(MicFileCard, RecordingsAtOtherRatesContinueInTheFile) {
    // 44100 Hz: three words of a 500 Hz tone, 1 s each with 1 s of silence after, at a third,
    // two thirds and all of 0.9. Each recording hears the next word, whatever its rate.
    const auto words = [](double t, int) {
        const int word = static_cast<int>(t / 2);
        return std::fmod(t, 2.0) < 1.0 ? tone(t, 500, 0.3 * (word + 1)) : 0.0;
    };
    write_wav(dir.file("words.wav"), 44100, SF_FORMAT_PCM_16, sampled(44100, 44100 * 6, words));
    std::string error;
    ASSERT_TRUE(audio::open_microphone_file(dir.file("words.wav"), error)) << error;
    struct Recording {
        std::uint16_t rate;
        int peak;
    };
    const Recording recordings[] = {{8000, 38}, {11025, 77}, {4000, 115}};
    for (const auto& r : recordings) {
        SCOPED_TRACE(r.rate);
        sample_rate = r.rate;
        const double card_rate = rate_of_time_constant(time_constant(r.rate));
        const std::uint16_t count = adc2(buffer.data(), 40000);
        // The word, its ten quiet blocks, the ending block and one more; the recording may
        // begin up to a block into the word.
        EXPECT_NEAR(count, card_rate + 12 * 80, 2 * 80);
        int peak = 0;
        for (std::uint16_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(int{buffer[i]}));
        EXPECT_NEAR(peak, r.peak, 2);
        test_support::drain_console_keys();
    }
}

}  // namespace
