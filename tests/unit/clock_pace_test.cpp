// The virtual clock that jumps over a polling loop against the one that steps through it: the
// same recordings and playbacks, the same port accesses (the interrupt handlers' among them) in
// the same order, over the timing cases of the end-point rule and of keys.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "platform/audio/file_devices.h"
#include "temp_dir.h"
#include "voicelib/program_sound.h"
#include "wav_files.h"

namespace {

using test_support::CardTest;
using Samples = std::vector<std::int8_t>;

constexpr int block = 80;

Samples loud(int n) {
    Samples s;
    for (int i = 0; i < n * block; ++i) s.push_back(static_cast<std::int8_t>(i % 2 ? -40 : 40));
    return s;
}
// Loud too, but a tone of 1000 Hz, which a file at 8000 Hz keeps when the card hears it faster.
Samples hum(int n) {
    Samples s;
    for (int i = 0; i < n * block; ++i) s.push_back(static_cast<std::int8_t>(i % 8 < 4 ? 40 : -40));
    return s;
}
Samples quiet(int n) {
    return Samples(static_cast<std::size_t>(n * block), 0);
}
Samples cat(std::initializer_list<Samples> parts) {
    Samples all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Hears its sound, then silence, and counts what it heard.
class CountingMicrophone final : public audio::Microphone {
  public:
    explicit CountingMicrophone(Samples sound) : sound_(std::move(sound)) {}
    std::uint8_t capture(double) override {
        const std::size_t i = heard++;
        return i < sound_.size() ? static_cast<std::uint8_t>(sound_[i] + 128) : 128;
    }
    std::size_t heard = 0;

  private:
    Samples sound_;
};

struct Case {
    const char* name;
    Samples sound;
    // Recordings: a key waits from the start, held back until the microphone file has been
    // heard; or (key_after > 0) a key reaches the recording once that many samples were heard.
    bool key = false;
    std::size_t key_after = 0;
    unsigned play_rate = 0;        // a playback of the sound at this rate, not a recording
    unsigned record_rate = 0;      // a recording at this rate (0: the rate a program starts with)
    std::uint16_t buffer = 40000;  // the recording's buffer, in samples
};

struct Outcome {
    std::uint16_t count = 0;
    Samples recorded;
    std::vector<std::uint8_t> played;
    std::vector<pc::PortAccess> trace;
    endpoint::Stop stop = endpoint::Stop::rule;
};

class ClockPace : public CardTest {
  protected:
    Outcome run(const Case& c, pc::VirtualPace pace) {
        SetUp();
        pc::set_time_source(pc::make_virtual_clock(pace));
        const test_support::TempDir dir;
        std::string error;
        Outcome r;
        if (c.play_rate > 0) {
            EXPECT_TRUE(audio::open_speaker_dir(dir.path().string(), error)) << error;
            sample_rate = c.play_rate;
            pc::start_trace();
            r.count = dac(c.sound.data(), static_cast<std::uint16_t>(c.sound.size()));
            pc::stop_trace();
            r.played = test_support::read_u8_wav(dir.file("play-0001.wav")).bytes;
        } else {
            if (c.key_after > 0) {
                auto mic = std::make_unique<CountingMicrophone>(c.sound);
                CountingMicrophone* heard = mic.get();
                audio::set_microphone(std::move(mic));
                conio::set_key_gate([heard, &c] { return heard->heard >= c.key_after; });
            } else {
                test_support::write_wav(dir.file("mic.wav"), 8000, SF_FORMAT_PCM_U8, c.sound);
                EXPECT_TRUE(audio::open_microphone_file(dir.file("mic.wav"), error)) << error;
            }
            if (c.key || c.key_after > 0) conio::push_key('k');
            if (c.record_rate > 0) sample_rate = c.record_rate;
            Samples buffer(c.buffer);
            pc::start_trace();
            r.count = adc2(buffer.data(), c.buffer);
            r.stop = sbaudio::last_stop;
            pc::stop_trace();
            r.recorded.assign(buffer.begin(), buffer.begin() + r.count);
        }
        r.trace = pc::trace();
        audio::set_microphone(nullptr);
        audio::set_speaker(nullptr);
        conio::set_key_gate(audio::keys_pass);
        return r;
    }
};

TEST_F(ClockPace, JumpingDoesWhatSteppingDoes) {
    const Case cases[] = {
        {"15 loud blocks, then silence", loud(15)},
        {"14 loud, 1 quiet, 20 loud: a restart after one quiet block",
         cat({loud(14), quiet(1), loud(20)})},
        {"silence, then a key", quiet(12), true},
        {"a short sound, then a key", loud(5), true},
        {"a key during a recording, inside a block", loud(600), false, 30 * block + 37},
        {"a key during a recording, at a block's last sample", loud(600), false, 30 * block},
        {"a recording at 16000 Hz: a restart, then an end",
         cat({hum(14), quiet(1), hum(30), quiet(40)}), false, 0, 0, 16000},
        {"a key during a recording at 11025 Hz", loud(600), false, 41 * block + 5, 0, 11025},
        {"a buffer that fills inside a block, then a key", loud(80), false, 60 * block, 0, 0,
         40 * block + 17},
        {"playback at 8000 Hz", loud(40), false, 0, 8000},
        {"playback at 16000 Hz", cat({loud(30), quiet(3), loud(7)}), false, 0, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome stepped = run(c, pc::VirtualPace::step);
        const Outcome jumped = run(c, pc::VirtualPace::jump);
        EXPECT_FALSE(stepped.trace.empty());
        EXPECT_EQ(jumped.count, stepped.count);
        EXPECT_EQ(jumped.recorded, stepped.recorded);
        EXPECT_EQ(jumped.played, stepped.played);
        EXPECT_EQ(jumped.stop, stepped.stop);
        // A recording without a key is the rule's to end.
        if (c.play_rate == 0 && !c.key && c.key_after == 0) {
            EXPECT_EQ(stepped.stop, endpoint::Stop::rule);
            EXPECT_GT(stepped.count, 0);
        }
        ASSERT_EQ(jumped.trace.size(), stepped.trace.size());
        for (std::size_t i = 0; i < stepped.trace.size(); ++i) {
            ASSERT_EQ(jumped.trace[i], stepped.trace[i]) << "access " << i;
            // The jumps pass whole rounds of the polling loop, so every access falls at the
            // same time; only a key that a block's samples let through is seen at the block's
            // last sample but one instead of at once.
            if (c.key_after % block == 0) {
                ASSERT_EQ(jumped.trace[i].at_us, stepped.trace[i].at_us) << "access " << i;
            }
        }
    }
}

}  // namespace
