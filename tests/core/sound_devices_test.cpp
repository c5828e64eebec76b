// The pieces between a real sound device and the card: the ring its callback writes, the level
// line of a recording, the real clock's waits, and a loudspeaker that paces playback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/level_meter.h"
#include "platform/audio/pre_roll.h"
#include "platform/audio/ring.h"
#include "platform/clock/real_clock.h"
#include "tests/unit/card_fixture.h"

namespace {

using test_support::CardTest;

TEST(Ring, KeepsOrderAcrossThreadsAndDropsWhatDoesNotFit) {
    audio::Ring<int> ring(1000);
    EXPECT_GE(ring.capacity(), 1000u);
    // One producer, one consumer, many wraps: every value arrives once, in order.
    constexpr int total = 200000;
    std::thread producer([&] {
        int next = 0;
        while (next < total) {
            int chunk[37];
            int n = 0;
            for (; n < 37 && next + n < total; ++n) chunk[n] = next + n;
            next += static_cast<int>(ring.write(chunk, static_cast<std::size_t>(n)));
        }
    });
    int expected = 0;
    while (expected < total) {
        int out[64];
        const std::size_t got = ring.read(out, 64);
        for (std::size_t i = 0; i < got; ++i) ASSERT_EQ(out[i], expected++);
    }
    producer.join();

    // A full ring keeps what fits; drop_all empties it.
    std::vector<int> many(ring.capacity() + 10, 7);
    EXPECT_EQ(ring.write(many.data(), many.size()), ring.capacity());
    EXPECT_EQ(ring.size(), ring.capacity());
    ring.drop_all();
    EXPECT_EQ(ring.size(), 0u);
}

TEST(Ring, LatestRingKeepsTheNewestAcrossThreads) {
    audio::LatestRing<int> ring(1000);
    ASSERT_GE(ring.capacity(), 1000u);
    // A producer that never waits, a slow consumer: what arrives is in order, never a value
    // twice, and a value that is missed was overwritten (the consumer fell a ring behind).
    constexpr int total = 300000;
    std::thread producer([&] {
        for (int next = 0; next < total; next += 37) {
            int chunk[37];
            for (int i = 0; i < 37; ++i) chunk[i] = next + i;
            ring.write(chunk, 37);
        }
    });
    int last = -1;
    int taken = 0;
    while (last < total - 1 - 37) {
        int out[16];
        const std::size_t got = ring.read(out, 16);
        for (std::size_t i = 0; i < got; ++i) {
            ASSERT_GT(out[i], last);
            last = out[i];
            ++taken;
        }
    }
    producer.join();
    EXPECT_GT(taken, 0);

    // A full ring lets the oldest go; keep_newest cuts it to the newest; drop_all empties it.
    ring.drop_all();
    std::vector<int> many(ring.capacity() + 10);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<int>(i);
    ring.write(many.data(), many.size());
    EXPECT_EQ(ring.size(), ring.capacity());
    ring.keep_newest(3);
    int out[8];
    ASSERT_EQ(ring.read(out, 8), 3u);
    EXPECT_EQ(out[0], static_cast<int>(many.size()) - 3);
    EXPECT_EQ(out[2], static_cast<int>(many.size()) - 1);
    ring.write(many.data(), 5);
    ring.drop_all();
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_EQ(audio::pre_roll_frames(48000), 4800u);
}

TEST(LevelMeter, FollowsTheRecordingLoop) {
    std::vector<std::string> titles;
    audio::LevelMeter meter(false, [&](const std::string& s) { titles.push_back(s); });
    // Blocks judged by the recording loop, each of the energy given.
    auto hear = [&](int count, unsigned energy) {
        for (int b = 0; b < count; ++b) meter.block(energy);
    };
    hear(5, 500);  // before the start: not heard
    meter.progress(800, 40000, false);
    EXPECT_TRUE(titles.empty());
    meter.start();
    EXPECT_EQ(meter.status(), "waiting for speech [          |                   ]");
    meter.progress(0, 40000, true);  // two quiet blocks: the rule waiting, nothing dropped
    hear(5, 0);
    EXPECT_EQ(meter.status(), "waiting for speech [          |                   ]");
    hear(5, 100);  // half the threshold
    EXPECT_EQ(meter.status(), "waiting for speech [#####     |                   ]");
    meter.progress(800, 40000, false);
    hear(5, 1000);
    EXPECT_EQ(meter.status(), "recording 800 of at most 40000 samples");
    meter.progress(0, 40000, true);  // the rule starts it over
    hear(5, 200);
    EXPECT_EQ(meter.status(), "restarted, waiting for speech [##########|                   ]");
    meter.progress(0, 40000, false);  // still waiting after the restart
    hear(5, 200);
    EXPECT_EQ(meter.status(), "restarted, waiting for speech [##########|                   ]");
    meter.progress(40000, 40000, false);  // a full buffer, loud blocks still coming
    hear(50, 3000);
    EXPECT_EQ(meter.status(), "recording 40000 of at most 40000 samples");
    meter.stop();
    EXPECT_EQ(meter.status(), "");
    EXPECT_EQ(titles.back(), "");
    // A device that was lost is remembered until the next recording starts.
    EXPECT_FALSE(audio::LevelMeter::lost_in_recording());
    meter.start();
    meter.lose();
    meter.stop();
    EXPECT_TRUE(audio::LevelMeter::lost_in_recording());
    meter.start();
    EXPECT_FALSE(audio::LevelMeter::lost_in_recording());
}

// Judged against a noise-relative mark, the bar is scaled to that mark and a block is loud as
// the rule judged it: 150 is loud against 100, quiet against 200.
TEST(LevelMeter, ShowsTheMarkEachBlockWasJudgedBy) {
    audio::LevelMeter meter(false, {});
    meter.start();
    for (int b = 0; b < 5; ++b) meter.block(50, 100);
    EXPECT_EQ(meter.status(), "waiting for speech [#####     |                   ]");
    meter.block(150, 100);
    EXPECT_TRUE(meter.last_block_loud());
    meter.block(150, 200);
    EXPECT_FALSE(meter.last_block_loud());
    for (int b = 0; b < 5; ++b) meter.block(300, 150);
    EXPECT_EQ(meter.status(), "waiting for speech [####################          ]");
    meter.stop();
}

TEST(RealClock, WaitsForTheDueTimeOrTheDevicesSignal) {
    auto clock = pc::make_real_clock(nullptr);
    // A due time: the wait ends at it, not before.
    const std::uint64_t start = clock->now_us();
    clock->idle(start + 3000);
    EXPECT_GE(clock->now_us(), start + 3000);
    // Nothing scheduled: no wait at all, whatever the main flow is polling for.
    clock->idle(pc::nothing_due);
    // Waiting for a device: a signal from another thread ends the wait.
    std::thread device([] { pc::signal_device_event(); });
    device.join();
    const std::uint64_t before = clock->now_us();
    clock->idle(pc::device_due);
    EXPECT_LT(clock->now_us() - before, pc::longest_idle_us);
    // With no signal the wait is bounded.
    clock->idle(pc::device_due);
}

// A loudspeaker that takes samples only as its device would: 40 at a time, as the card's time
// passes.
class PacedSpeaker final : public audio::Speaker {
  public:
    void speaker_on(double) override { played.clear(); }
    std::size_t room() override {
        const std::uint64_t allowed = pc::now_us() / 4000 * 40 + 40;
        return allowed > played.size() ? allowed - played.size() : 0;
    }
    void play(std::uint8_t s) override { played.push_back(s); }
    void speaker_off() override {}
    std::vector<std::uint8_t> played;
};

TEST_F(CardTest, APacedLoudspeakerPlaysTheWholeSound) {
    auto speaker = std::make_unique<PacedSpeaker>();
    PacedSpeaker* heard = speaker.get();
    audio::set_speaker(std::move(speaker));
    std::vector<std::int8_t> sound(1000);
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<std::int8_t>(i % 200 - 100);
    EXPECT_EQ(dac(sound.data(), 1000), 1000);
    ASSERT_EQ(heard->played.size(), 1000u);
    for (std::size_t i = 0; i < sound.size(); ++i)
        ASSERT_EQ(heard->played[i], static_cast<std::uint8_t>(sound[i] + 128)) << i;
}

}  // namespace
