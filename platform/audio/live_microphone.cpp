#include "platform/audio/live_microphone.h"

#include <algorithm>
#include <utility>

#include "platform/audio/pre_roll.h"

namespace audio {
namespace {

constexpr std::uint8_t card_silence = 128;

}  // namespace

LiveMicrophone::LiveMicrophone(std::unique_ptr<CapturePort> port) : port_(std::move(port)) {}

std::uint8_t LiveMicrophone::capture(double) {
    std::uint8_t sample = card_silence;
    if (state_ == State::running && next_ < heard_.size()) sample = heard_[next_++];
    return sample;
}

void LiveMicrophone::capture_block(double, std::uint8_t* samples, std::size_t n) {
    std::size_t i = 0;
    if (state_ == State::running) {
        const std::size_t take = std::min(n, heard_.size() - next_);
        std::copy_n(heard_.begin() + static_cast<std::ptrdiff_t>(next_), take, samples);
        next_ += take;
        i = take;
    }
    std::fill(samples + i, samples + n, card_silence);
}

std::size_t LiveMicrophone::available(double rate_hz) {
    if (state_ == State::silent) return unlimited;
    if (state_ != State::running) return 0;
    if (rate_hz != card_rate_hz_) {
        // Another rate within one recording: the device starts again at it.
        if (!port_->open(rate_hz)) {
            state_ = State::silent;
            return unlimited;
        }
        port_->resume();
        begin_running(rate_hz);
    }
    if (next_ < heard_.size()) return heard_.size() - next_;
    heard_.clear();
    next_ = 0;
    floats_.clear();
    port_->read(floats_);
    chain_.process(floats_.data(), floats_.size(), heard_);
    if (!heard_.empty()) return heard_.size();
    if (port_->gone()) {
        report_microphone_gone();
        port_->close();
        state_ = State::silent;
        return unlimited;
    }
    if (!stall_said_ && port_->quiet_for() > std::chrono::milliseconds(microphone_stall_ms)) {
        stall_said_ = true;
        report_microphone_stalled();
    }
    return 0;
}

// A recording that was listened for begins with the pre-roll, the newest sound from before its
// start; one that was not starts the device here.
void LiveMicrophone::start(double rate_hz) {
    if (state_ == State::running || state_ == State::silent) return;
    if (state_ == State::listening && rate_hz == card_rate_hz_) {
        port_->keep_newest(pre_roll_frames(static_cast<int>(port_->rate_hz())));
        begin_running(rate_hz);
        return;
    }
    if (!port_->open(rate_hz)) {
        state_ = State::silent;
        return;
    }
    port_->resume();
    phase_ = RecordingPhase::listening;
    begin_running(rate_hz);
}

// The device runs from here on, keeping the newest sound, until the recording is over. A device
// just started hears only from its first sound on: the prompt waits for it (bounded, for a
// device that never delivers).
void LiveMicrophone::listen() {
    if (state_ != State::resting) return;
    const double rate_hz = card_rate_hz_ > 0 ? card_rate_hz_ : first_card_rate_hz;
    if (!port_->open(rate_hz)) return;
    card_rate_hz_ = rate_hz;
    port_->resume();
    phase_ = RecordingPhase::listening;
    state_ = State::listening;
    port_->wait_for_sound(first_sound_limit);
}

// A recording is over: the device pauses (still open) until the next prompt's listen, which
// starts it again and waits for its first sound, so that the menu and a playback cost nothing
// and nothing stale waits. A rest while listening (the card's reset between the prompt and the
// recording) keeps it listening.
void LiveMicrophone::rest() {
    follow(RecordingPhase::listening);
    if (state_ == State::running) {
        port_->pause();
        heard_.clear();
        next_ = 0;
        state_ = State::resting;
    }
    if (state_ == State::silent) state_ = State::resting;
}

// A paused device still holds a stream at the server: a long rest, or a playback, closes it.
void LiveMicrophone::sleep() {
    port_->close();
    heard_.clear();
    next_ = 0;
    state_ = State::resting;
}

void LiveMicrophone::begin_running(double rate_hz) {
    card_rate_hz_ = rate_hz;
    chain_.start(port_->rate_hz(), rate_hz);
    chain_.set_gain(input_gain());
    heard_.clear();
    next_ = 0;
    stall_said_ = false;
    state_ = State::running;
}

// A recording may end soon only once it could not (an utterance's first quiet block, not every
// quiet block of it).
void LiveMicrophone::follow(RecordingPhase phase) {
    if (phase == phase_ || (state_ != State::running && state_ != State::listening)) return;
    if (phase == RecordingPhase::may_end && phase_ != RecordingPhase::cannot_end_soon) return;
    phase_ = phase;
    port_->follow(phase);
}

}  // namespace audio
