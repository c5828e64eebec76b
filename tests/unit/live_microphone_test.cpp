// The live microphone's states over a port of our own: what it asks of the device at each step
// of a recording, and what a recording hears.
#include "platform/audio/live_microphone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/pre_roll.h"

namespace {

using audio::CapturePort;
using audio::LiveMicrophone;

// A device at 8000 Hz whose sound the test hands it; it logs what it was asked.
struct FakeState {
    std::vector<std::string> calls;
    std::vector<float> held;
    bool opens = true;
    bool gone = false;
    CapturePort::Clock::duration quiet{};
    double opened_at_hz = 0;
};

class FakePort final : public CapturePort {
  public:
    explicit FakePort(FakeState& s) : s_(s) {}
    bool open(double card_rate_hz) override {
        s_.calls.push_back("open");
        s_.opened_at_hz = card_rate_hz;
        return s_.opens;
    }
    double rate_hz() const override { return 8000; }
    void resume() override {
        s_.calls.push_back("resume");
        s_.held.clear();
    }
    void pause() override { s_.calls.push_back("pause"); }
    void close() override { s_.calls.push_back("close"); }
    void read(std::vector<float>& out) override {
        out.insert(out.end(), s_.held.begin(), s_.held.end());
        s_.held.clear();
    }
    void keep_newest(std::size_t frames) override {
        s_.calls.push_back("keep " + std::to_string(frames));
        if (s_.held.size() > frames)
            s_.held.erase(s_.held.begin(), s_.held.end() - static_cast<std::ptrdiff_t>(frames));
    }
    void wait_for_sound(std::chrono::milliseconds) override { s_.calls.push_back("wait"); }
    bool gone() override { return s_.gone; }
    Clock::duration quiet_for() override { return s_.quiet; }
    void follow(Phase phase) override {
        s_.calls.push_back(phase == Phase::listening         ? "follow listening"
                           : phase == Phase::cannot_end_soon ? "follow cannot end soon"
                                                             : "follow may end");
    }

  private:
    FakeState& s_;
};

struct Fixture {
    FakeState state;
    LiveMicrophone mic{std::make_unique<FakePort>(state)};

    // The card takes what the microphone has now.
    std::vector<std::uint8_t> take(double rate_hz = 8000) {
        const std::size_t n = mic.available(rate_hz);
        if (n == 0 || n == audio::unlimited) return {};
        std::vector<std::uint8_t> bytes(n);
        mic.capture_block(rate_hz, bytes.data(), n);
        return bytes;
    }
    std::vector<std::string> calls() {
        std::vector<std::string> c;
        c.swap(state.calls);
        return c;
    }
};

std::vector<float> ramp(std::size_t n, float first) {
    std::vector<float> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(first + 0.001f * static_cast<float>(i % 100));
    return v;
}

using Calls = std::vector<std::string>;

TEST(LiveMicrophone, AListenedRecordingBeginsWithThePreRollThenPausesAtItsEnd) {
    Fixture f;
    f.mic.listen();
    EXPECT_EQ(f.calls(), (Calls{"open", "resume", "wait"}));
    f.state.held = ramp(3000, 0.1f);  // what came while the prompt was up
    f.mic.start(8000);
    const auto pre_roll = audio::pre_roll_frames(8000);
    EXPECT_EQ(f.calls(), (Calls{"keep " + std::to_string(pre_roll)}));
    // The resampler holds a few samples back: the pre-roll comes out whole with what follows.
    f.state.held = ramp(4000, 0.2f);
    std::size_t heard = f.take().size();
    f.state.held = std::vector<float>(4000, 0.0f);
    heard += f.take().size();
    EXPECT_GE(heard, pre_roll + 7000);
    EXPECT_LE(heard, pre_roll + 8000);
    f.mic.follow(audio::RecordingPhase::cannot_end_soon);  // as the recording loop says it
    f.mic.follow(audio::RecordingPhase::listening);
    f.mic.rest();
    EXPECT_EQ(f.calls(), (Calls{"follow cannot end soon", "follow listening", "pause"}));
    // The next prompt starts it again; a rest at the card's reset keeps it listening.
    f.mic.listen();
    f.mic.rest();
    f.mic.start(8000);
    EXPECT_EQ(f.calls(), (Calls{"open", "resume", "wait", "keep " + std::to_string(pre_roll)}));
}

TEST(LiveMicrophone, StepsOfARecording) {
    struct Case {
        const char* name;
        bool opens;
        bool gone;
        std::chrono::milliseconds quiet;
        double second_rate;
        Calls calls;       // after start without a listen
        bool silent;       // the card then hears silence without waiting
        const char* said;  // on standard error, once
    };
    using std::chrono::milliseconds;
    const Case cases[] = {
        {"a start without a listen opens the device there",
         true,
         false,
         milliseconds(0),
         8000,
         {"open", "resume"},
         false,
         ""},
        {"a device that cannot be opened: silence",
         false,
         false,
         milliseconds(0),
         8000,
         {"open"},
         true,
         ""},
        {"a device gone: said once, closed, silence",
         true,
         true,
         milliseconds(0),
         8000,
         {"open", "resume", "close"},
         true,
         "the microphone is gone"},
        {"a device that sends nothing for long: said once, waited for",
         true,
         false,
         milliseconds(audio::microphone_stall_ms + 100),
         8000,
         {"open", "resume"},
         false,
         "has sent nothing"},
        {"another rate within the recording: the device starts again at it",
         true,
         false,
         milliseconds(0),
         11111,
         {"open", "resume", "open", "resume"},
         false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.state.opens = c.opens;
        f.mic.start(8000);
        f.state.gone = c.gone;
        f.state.quiet = c.quiet;
        testing::internal::CaptureStderr();
        std::size_t first = f.mic.available(c.second_rate);
        const std::size_t again = f.mic.available(c.second_rate);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.calls(), c.calls);
        EXPECT_EQ(first == audio::unlimited, c.silent);
        EXPECT_EQ(again == audio::unlimited, c.silent);
        if (*c.said == '\0') {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << "said more than once: " << said;
        }
        if (c.second_rate != 8000) {
            EXPECT_EQ(f.state.opened_at_hz, c.second_rate);
        }
    }
}

TEST(LiveMicrophone, SleepClosesTheDeviceAndTheNextListenOpensIt) {
    Fixture f;
    f.mic.listen();
    f.mic.start(8000);
    f.mic.sleep();
    EXPECT_EQ(f.calls().back(), "close");
    EXPECT_EQ(f.mic.available(8000), 0u);  // resting: nothing to hear, nothing to wait out
    f.mic.listen();
    EXPECT_EQ(f.calls(), (Calls{"open", "resume", "wait"}));
}

// The device follows the recording's phase, once for each change; a recording may end soon only
// once it could not (an utterance's first quiet block), and only while it runs or listens.
TEST(LiveMicrophone, TheFragmentsFollowTheRecording) {
    using audio::RecordingPhase;
    Fixture f;
    f.mic.follow(RecordingPhase::cannot_end_soon);  // resting: nothing to follow
    f.mic.listen();
    f.mic.start(8000);
    f.calls();
    f.mic.follow(RecordingPhase::may_end);  // not yet: the recording has not waited
    f.mic.follow(RecordingPhase::cannot_end_soon);
    f.mic.follow(RecordingPhase::cannot_end_soon);
    f.mic.follow(RecordingPhase::may_end);
    f.mic.follow(RecordingPhase::may_end);
    f.mic.follow(RecordingPhase::listening);
    EXPECT_EQ(f.calls(), (Calls{"follow cannot end soon", "follow may end", "follow listening"}));
}

}  // namespace
