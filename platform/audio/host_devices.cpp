/*
 * Puts the computer's own sound devices behind the card, through the sound server when it answers
 * and through SDL2 otherwise. Named devices are made at once, so a failure goes back to the
 * caller. Without names, two forwarding devices fill the slots and share one Chosen, which makes
 * the real pair at the first call that needs sound. Calls that merely rest, sleep or follow reach
 * the pair only once it exists.
 */
#include "platform/audio/host_devices.h"

#include <memory>
#include <utility>

#include <unistd.h>

#include "platform/audio/audio.h"
#include "platform/audio/level_meter.h"
#include "platform/audio/pulse_audio.h"
#include "platform/audio/sdl_audio.h"
#include "platform/report.h"

namespace audio {
namespace {

// Both devices come from the same backend, and the server is asked anew at each call.
bool host_devices(const std::string& input, const std::string& output, DEVICE_PAIR& devices,
                  std::string& error) {
    return pulse_server_answers() ? pulse_devices(input, output, devices, error)
                                  : sdl_devices(input, output, devices, error);
}

// The default devices, made at the first call that needs one of them.
class Chosen {
  public:
    Microphone& microphone() {
        choose();
        return *devices_.microphone;
    }
    Speaker& speaker() {
        choose();
        return *devices_.speaker;
    }
    // The devices if made yet: what rests or sleeps before then has nothing to do.
    Microphone* made_microphone() const { return devices_.microphone.get(); }
    Speaker* made_speaker() const { return devices_.speaker.get(); }

  private:
    // The pair is filled together, so a microphone already there means the speaker is too. Asking
    // for either device makes both.
    void choose() {
        if (devices_.microphone) return;
        // The default devices are only made here, never opened, so neither way refuses them.
        std::string error;
        // A failure here is reported rather than returned, since the card's calls have no way to
        // pass an error on; SDL2 is then asked for the pair.
        if (!host_devices("", "", devices_, error)) {
            platform::report("%s", error.c_str());
            sdl_devices("", "", devices_, error);
        }
    }

    DEVICE_PAIR devices_;
};

class ChosenMicrophone final : public Microphone {
  public:
    explicit ChosenMicrophone(std::shared_ptr<Chosen> chosen) : chosen_(std::move(chosen)) {}

    std::uint8_t capture(double rate_hz) override { return chosen_->microphone().capture(rate_hz); }
    void capture_block(double rate_hz, std::uint8_t* samples, std::size_t n) override {
        chosen_->microphone().capture_block(rate_hz, samples, n);
    }
    std::size_t available(double rate_hz) override {
        return chosen_->microphone().available(rate_hz);
    }
    void start(double rate_hz) override { chosen_->microphone().start(rate_hz); }
    // Makes the devices if need be, unlike rest and sleep: sound is wanted from before the prompt
    // on.
    void listen() override { chosen_->microphone().listen(); }
    void rest() override {
        if (Microphone* mic = chosen_->made_microphone()) mic->rest();
    }
    void sleep() override {
        if (Microphone* mic = chosen_->made_microphone()) mic->sleep();
    }
    // With no device made, nothing holds the keys back, so they pass, as in the base class.
    bool keys_pass() override {
        Microphone* mic = chosen_->made_microphone();
        return mic == nullptr || mic->keys_pass();
    }
    // A phase told before the devices exist is dropped, not kept for later.
    void follow(RecordingPhase phase) override {
        if (Microphone* mic = chosen_->made_microphone()) mic->follow(phase);
    }

  private:
    std::shared_ptr<Chosen> chosen_;
};

class ChosenSpeaker final : public Speaker {
  public:
    explicit ChosenSpeaker(std::shared_ptr<Chosen> chosen) : chosen_(std::move(chosen)) {}

    void speaker_on(double rate_hz) override { chosen_->speaker().speaker_on(rate_hz); }
    std::size_t room() override { return chosen_->speaker().room(); }
    void play(std::uint8_t sample) override { chosen_->speaker().play(sample); }
    void play_block(const std::uint8_t* samples, std::size_t n) override {
        chosen_->speaker().play_block(samples, n);
    }
    // Makes nothing: without an earlier speaker_on there is no playback to finish.
    void speaker_off() override {
        if (Speaker* spk = chosen_->made_speaker()) spk->speaker_off();
    }
    void sleep() override {
        if (Speaker* spk = chosen_->made_speaker()) spk->sleep();
    }

  private:
    std::shared_ptr<Chosen> chosen_;
};

}  // namespace

bool list_host_devices(std::FILE* out) {
    return pulse_server_answers() ? pulse_list_devices(out) : list_devices(out);
}

bool use_host_devices(const std::string& input, const std::string& output,
                      std::function<void(const std::string&)> level_title, std::string& error) {
    // The meter is told whether standard error is a terminal. It is set whichever way the devices
    // are chosen below.
    set_level_line(
        std::make_unique<LevelMeter>(::isatty(STDERR_FILENO) == 1, std::move(level_title)));
    if (input.empty() && output.empty()) {
        // Each forwarding device holds a share, so the pair lives until both are gone, and
        // replacing one slot leaves the other working.
        auto chosen = std::make_shared<Chosen>();
        set_microphone(std::make_unique<ChosenMicrophone>(chosen));
        set_speaker(std::make_unique<ChosenSpeaker>(chosen));
        return true;
    }
    DEVICE_PAIR devices;
    // On failure the slots keep the devices they had, and error holds the reason.
    if (!host_devices(input, output, devices, error)) return false;
    set_microphone(std::move(devices.microphone));
    set_speaker(std::move(devices.speaker));
    return true;
}

}  // namespace audio
