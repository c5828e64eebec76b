// The devices behind the card: the null devices, and the slots of the devices in use.
#include "platform/audio/audio.h"

#include "platform/audio/level_meter.h"
#include "platform/report.h"

namespace audio {
namespace {

constexpr std::uint8_t card_silence = 128;

// Says once on standard error what a missing device means, the first time it is used.
void notice_once(bool& said, const char* what) {
    // The flag belongs to the device object, so a null device put back later gives its notice
    // again at its first use.
    if (said) return;
    said = true;
    platform::report("%s", what);
}

class NullMicrophone final : public Microphone {
  public:
    std::uint8_t capture(double) override {
        notice_once(said_,
                    "no microphone: the card hears silence (--mic FILE gives it a sound file)");
        return card_silence;
    }

  private:
    bool said_ = false;
};

class NullSpeaker final : public Speaker {
  public:
    // The notice comes here, at the start of a playback, so play can drop each sample without a
    // check of its own.
    void speaker_on(double) override {
        notice_once(said_,
                    "no loudspeaker: playback goes nowhere (--speaker DIR keeps it as WAV files)");
    }
    void play(std::uint8_t) override {}
    void speaker_off() override {}

  private:
    bool said_ = false;
};

double gain_factor = 1.0;

std::unique_ptr<Microphone>& mic_slot() {
    // Built at the first call rather than at program start, so the slot is already filled whenever
    // other code first asks for it, even from another file's static initialiser.
    static std::unique_ptr<Microphone> m = std::make_unique<NullMicrophone>();
    return m;
}

std::unique_ptr<Speaker>& speaker_slot() {
    static std::unique_ptr<Speaker> s = std::make_unique<NullSpeaker>();
    return s;
}

// What the card takes goes to the tap, and the recording loop's blocks to the level line.
HeardTap& heard_tap() {
    static HeardTap tap;
    return tap;
}

std::unique_ptr<LevelMeter>& level_line() {
    static std::unique_ptr<LevelMeter> line;
    return line;
}

}  // namespace

Microphone& microphone() {
    return *mic_slot();
}
Speaker& speaker() {
    return *speaker_slot();
}

void set_microphone(std::unique_ptr<Microphone> mic) {
    // A null pointer must not stay in the slot, since microphone() dereferences it unchecked. The
    // assignment destroys the device that was there, so a reference got earlier from microphone()
    // is dead afterwards.
    mic_slot() = mic ? std::move(mic) : std::make_unique<NullMicrophone>();
}

void set_heard_tap(HeardTap tap) {
    heard_tap() = std::move(tap);
}

void tap_heard(const std::uint8_t* samples, std::size_t n) {
    if (heard_tap()) heard_tap()(samples, n);
}

void set_level_line(std::unique_ptr<LevelMeter> line) {
    level_line() = std::move(line);
}

void set_speaker(std::unique_ptr<Speaker> spk) {
    speaker_slot() = spk ? std::move(spk) : std::make_unique<NullSpeaker>();
}

void set_input_gain(double factor) {
    gain_factor = factor;
}

double input_gain() {
    return gain_factor;
}

void recording_started() {
    if (level_line()) level_line()->start();
}

// While the recording waits for speech it cannot end soon; from an utterance's first quiet block
// on, it may.
void recording_progress(std::uint16_t energy, std::size_t samples, std::size_t room,
                        bool restarted) {
    LevelMeter* line = level_line().get();
    if (line) {
        line->block(energy);
        line->progress(samples, room, restarted);
    }
    if (samples == 0)
        microphone().follow(RecordingPhase::cannot_end_soon);
    else if (line != nullptr && !line->last_block_loud())
        microphone().follow(RecordingPhase::may_end);
}

void recording_over() {
    if (level_line()) level_line()->stop();
    microphone().follow(RecordingPhase::listening);
}

void report_microphone_gone() {
    platform::report("the microphone is gone: the card hears silence until the next recording");
    if (level_line()) level_line()->lose();
}

bool keys_pass() {
    return microphone().keys_pass();
}

void report_microphone_stalled() {
    platform::report(
        "the microphone has sent nothing for %d s (the sound server is stalled or the source "
        "suspended): still listening, a key ends the recording",
        microphone_stall_ms / 1000);
}

void listen() {
    microphone().listen();
}

void rest() {
    microphone().rest();
    if (level_line()) level_line()->stop();
}

void sleep() {
    microphone().sleep();
    speaker().sleep();
}

}  // namespace audio
