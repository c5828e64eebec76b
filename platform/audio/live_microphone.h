// The live microphone: what a recording hears from a real capture device, whichever client
// serves it (the native PulseAudio client, SDL2).
//
// It owns what every real microphone does the same way: its states (resting, listening for a
// prompt, running for a recording, silent once its device is gone), the pre-roll, the capture
// chain (the device's floats to the card's bytes), and what is said when the device stops
// sending or is gone. (The level line is the recording loop's: audio.h.) A client gives it only a
// CapturePort: a device that opens at a rate, starts and pauses, hands over what it heard, and says
// whether it is still there.
//
//   resting --listen--> listening --start--> running --rest--> resting (the port paused)
//      ^  \______________start______________^   |  \--the port gone--> silent --rest--> resting
//      +-------------------sleep (the port closed) from any state
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/capture_chain.h"

namespace audio {

class CapturePort {
  public:
    using Clock = std::chrono::steady_clock;
    using Phase = RecordingPhase;

    virtual ~CapturePort() = default;
    // Opens the device (paused) for the card's rate, or keeps the open one where it serves that
    // rate; false when it cannot be opened, which the port says itself, once.
    virtual bool open(double card_rate_hz) = 0;
    // The rate of what read hands over.
    virtual double rate_hz() const = 0;
    // The device delivers from here on: what it held before is dropped, unless it went on
    // since its pause (below), when it keeps the newest of it, the next recording's pre-roll.
    virtual void resume() = 0;
    // A recording is over: the device stops delivering and stays open, or, where its own thread
    // keeps the newest sound at no cost to the program, goes on until it is closed.
    virtual void pause() = 0;
    virtual void close() = 0;
    // Appends to out what the device delivered since the last read (floats, full scale 1).
    virtual void read(std::vector<float>& out) = 0;
    // Drops all but the newest frames of what it holds and has not handed over.
    virtual void keep_newest(std::size_t frames) = 0;
    // Waits, at most limit, until it holds a first sound after resume.
    virtual void wait_for_sound(std::chrono::milliseconds limit) = 0;
    // Whether the device is gone: its server or SDL ended it.
    virtual bool gone() = 0;
    // How long it has delivered nothing since it last did, or since resume.
    virtual Clock::duration quiet_for() = 0;
    virtual void follow(Phase phase) { (void)phase; }
};

class LiveMicrophone final : public Microphone {
  public:
    explicit LiveMicrophone(std::unique_ptr<CapturePort> port);

    std::uint8_t capture(double rate_hz) override;
    void capture_block(double rate_hz, std::uint8_t* samples, std::size_t n) override;
    std::size_t available(double rate_hz) override;
    void start(double rate_hz) override;
    void listen() override;
    void rest() override;
    void sleep() override;
    void follow(RecordingPhase phase) override;

    // How long a prompt waits at most for a device just started to deliver its first sound.
    static constexpr auto first_sound_limit = std::chrono::milliseconds(250);

  private:
    enum class State { resting, listening, running, silent };

    // Starts a recording's conversion at the card's rate: the level line starts, and the wait
    // for sound counts from here.
    void begin_running(double rate_hz);
    std::unique_ptr<CapturePort> port_;
    CaptureChain chain_;
    State state_ = State::resting;
    double card_rate_hz_ = 0;
    std::vector<float> floats_;
    std::vector<std::uint8_t> heard_;  // card samples not yet captured, from next_ on
    std::size_t next_ = 0;
    bool stall_said_ = false;  // this recording said that the device sends nothing
    CapturePort::Phase phase_ = CapturePort::Phase::listening;
};

}  // namespace audio
