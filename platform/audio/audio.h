// The sound devices behind the card: what the DSP hears and where it plays.
//
// The DSP speaks to one Microphone and one Speaker, in card format (unsigned 8-bit, 128 being
// silence), at its own rate, 1000000 / (256 - time constant) samples per second. A backend
// converts between that and its device: the real capture and playback devices (the sound
// server's through libpulse, or SDL2's), the file microphone (--mic), the speaker directory
// (--speaker), and the null devices (silence, and playing into nothing).
//
// A file or a null device never makes the card wait: the card's clock paces it. A real device
// paces the card: it says how many samples it has heard (available) or has room for (room),
// and the DSP moves bytes only as far as that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace audio {

// A device that never makes the card wait.
inline constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

// The card's rate a real device is made ready for before a transfer asks for one: the rate
// the programs start at.
inline constexpr double first_card_rate_hz = 8000.0;

// A live microphone that has sent nothing for this long while a recording runs (the sound
// server stalled, the source suspended) is said to be waited for, once a recording; it is gone
// only when its server or device says so.
inline constexpr int microphone_stall_ms = 2000;
// That line.
void report_microphone_stalled();

// What a recording can do next: between recordings and at the prompt; while it cannot end soon
// (it waits for speech, or the speech is loud); once it may end (a quiet block of a word).
enum class RecordingPhase { listening, cannot_end_soon, may_end };

class LevelMeter;

class Microphone {
  public:
    virtual ~Microphone() = default;
    // The next sample heard, when the card samples at rate_hz.
    virtual std::uint8_t capture(double rate_hz) = 0;
    // The next n samples heard, in order: what n calls of capture give.
    virtual void capture_block(double rate_hz, std::uint8_t* samples, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) samples[i] = capture(rate_hz);
    }
    // How many samples capture gives now without waiting for the device.
    virtual std::size_t available(double rate_hz) {
        (void)rate_hz;
        return unlimited;
    }
    // The card starts recording at rate_hz (called at every input block): a real device that
    // was listening begins with its pre-roll (pre_roll.h); one that was not starts now.
    virtual void start(double rate_hz) { (void)rate_hz; }
    // A recording's prompt is about to be shown: a real device opens and listens from here on,
    // so that a word begun with the prompt is heard whole.
    virtual void listen() {}
    // The program waits for the user, or the card was reset: a recording is over, and a real
    // device pauses until the next prompt (or, through SDL2, goes on keeping the newest sound);
    // one that listens for a prompt goes on listening.
    virtual void rest() {}
    // (sleep below also comes when a playback begins: the card never records while it plays.)
    // The program has waited for the user a long while: a real device closes, until the
    // next recording opens it again.
    virtual void sleep() {}
    // Whether the keys waiting on the console may reach the program now.
    virtual bool keys_pass() { return true; }
    // What the recording can do next, as its loop says it (recording_progress below), for a
    // device whose pieces of sound follow it.
    virtual void follow(RecordingPhase phase) { (void)phase; }
};

class Speaker {
  public:
    virtual ~Speaker() = default;
    // Speaker on: a playback begins at rate_hz.
    virtual void speaker_on(double rate_hz) = 0;
    // How many samples play takes now without waiting for the device.
    virtual std::size_t room() { return unlimited; }
    // One sample played while the speaker is on.
    virtual void play(std::uint8_t sample) = 0;
    // n samples played in order, as n calls of play.
    virtual void play_block(const std::uint8_t* samples, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) play(samples[i]);
    }
    // Speaker off: the playback is over (a real device plays out what it holds first).
    virtual void speaker_off() = 0;
    // As Microphone::sleep.
    virtual void sleep() {}
};

// A microphone and a loudspeaker made together, by one backend of real devices.
struct DEVICE_PAIR {
    std::unique_ptr<Microphone> microphone;
    std::unique_ptr<Speaker> speaker;
};

// The devices in use; the null devices until others are set.
Microphone& microphone();
Speaker& speaker();

// Replaces a device; nullptr puts the null device back.
void set_microphone(std::unique_ptr<Microphone> mic);
void set_speaker(std::unique_ptr<Speaker> spk);

// What the card takes from the microphone, as it takes it: the DSP hands every sample it
// records to the tap (while one is set), whatever the device; an empty one stops it.
using HeardTap = std::function<void(const std::uint8_t* samples, std::size_t n)>;
void set_heard_tap(HeardTap tap);
void tap_heard(const std::uint8_t* samples, std::size_t n);

// The microphone's input level (--mic-gain): a factor on the sound before the card quantises
// it, as a mixer's input level would be; 1 (0 dB) unless set. What it lifts past full scale
// saturates in the card's quantiser.
void set_input_gain(double factor);
double input_gain();

// The level line of a real microphone (level_meter.h), which the recording loop drives through
// the calls below; none until the real devices set one.
void set_level_line(std::unique_ptr<LevelMeter> line);
// The recording loop: a recording starts; a block judged, with the energy the end-point rule
// gave it, the samples the utterance holds so far (0 while it waits for speech) of at most room,
// and whether the rule has just started it over; the loop has ended, and the line is erased.
void recording_started();
void recording_progress(std::uint16_t energy, std::size_t samples, std::size_t room,
                        bool restarted);
void recording_over();
// A live microphone is gone: said once, and the level line gives no advice on the level.
void report_microphone_gone();

// The console's key gate: whether the microphone in use lets keys through now.
bool keys_pass();

// A recording is asked for: the microphone listens before its prompt is shown.
void listen();

// The program waits for the user: the devices rest; after a long wait they sleep.
void rest();
void sleep();

}  // namespace audio
