// The converter between a sound device's rate and the card's, used as the devices use it: in
// small chunks as the sound comes, then finished.
#include "platform/audio/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One second of a tone at 48000 Hz, converted to 8000 Hz in chunks of a device callback.
std::vector<float> convert_tone(double tone_hz, audio::Resampler::Latency latency) {
    audio::Resampler r;
    EXPECT_TRUE(r.start(48000, 8000, latency));
    std::vector<float> out;
    std::vector<float> chunk(512);
    for (int n = 0; n < 48000; n += 512) {
        for (int i = 0; i < 512; ++i)
            chunk[static_cast<std::size_t>(i)] =
                0.5f * static_cast<float>(std::sin(2 * M_PI * tone_hz * (n + i) / 48000.0));
        r.process(chunk.data(), chunk.size(), out);
    }
    r.finish(out);
    return out;
}

double rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double{s[i]} * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(Resampler, KeepsTheBandAndStopsWhatWouldFoldIntoIt) {
    for (const auto latency :
         {audio::Resampler::Latency::best_quality, audio::Resampler::Latency::low}) {
        SCOPED_TRACE(latency == audio::Resampler::Latency::low ? "low latency" : "best quality");
        // Every sample comes out once the stream is finished.
        const std::vector<float> tone = convert_tone(1000, latency);
        EXPECT_NEAR(static_cast<double>(tone.size()), 48128.0 / 6, 8.0);  // 94 chunks of 512
        // A tone in the band passes at its level (0.5 / sqrt 2) ...
        EXPECT_NEAR(rms(tone, 1000, 7000), 0.3536, 0.01);
        // ... and one above the card's 4000 Hz, which would alias to 2000 Hz, is stopped.
        const std::vector<float> high = convert_tone(6000, latency);
        EXPECT_LT(rms(high, 1000, 7000), 0.3536 * 0.001) << "less than -60 dB";
    }
    // Equal rates pass the samples through unchanged.
    audio::Resampler same;
    ASSERT_TRUE(same.start(8000, 8000));
    const std::vector<float> in = {0.25f, -0.5f, 1.0f};
    std::vector<float> out;
    same.process(in.data(), in.size(), out);
    same.finish(out);
    EXPECT_EQ(out, in);
}

}  // namespace
