#include "platform/audio/sdl_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/device_names.h"
#include "platform/audio/level_meter.h"
#include "platform/audio/live_microphone.h"
#include "platform/audio/pre_roll.h"
#include "platform/audio/resampler.h"
#include "platform/audio/ring.h"
#include "platform/card_rates.h"
#include "platform/clock/real_clock.h"
#include "platform/host/host_library.h"
#include "platform/report.h"

namespace audio {
namespace {

using steady = std::chrono::steady_clock;

// Frames per device callback at 48000 Hz. A recording's end waits for its last callback, so the
// microphone's are short: about 10 ms (at 1024 frames PulseAudio was seen to deliver in bursts
// of three, 64 ms apart). The loudspeaker only has to keep ahead of the card, and long
// callbacks cost its thread and the sound server far fewer wake-ups.
constexpr Uint16 capture_buffer_frames = 512;
constexpr Uint16 playback_buffer_frames = 4096;
// The rings hold a second of sound at the device's rate: far more than the main flow ever
// leaves in them.
constexpr double ring_seconds = 1.0;
// How far ahead of the loudspeaker a playback runs, in device callbacks: one being played, one
// ready.
constexpr int playback_lead_buffers = 2;
// A device that was started and has not called back for this long is gone.
constexpr auto silent_device_limit = std::chrono::milliseconds(750);
// The native rate when SDL cannot say.
constexpr int fallback_rate_hz = 48000;

// SDL's and the sound libraries' own complaints (ALSA's "cannot find card", a missing
// XDG_RUNTIME_DIR) are not for the user: while SDL starts its audio or opens a device,
// standard error goes nowhere. Our own line says what it means.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

void no_log(void*, int, SDL_LogPriority, const char*) {}

// SDL's audio, started at the first need; false (with the reason) when it cannot start.
bool start_sdl_audio(std::string& reason) {
    static int state = 0;  // 0 not tried, 1 started, -1 failed
    static std::string failure;
    if (state == 0 && !platform::sdl2_library().load(failure)) state = -1;
    if (state == 0) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, platform::program_name());
        SDL_LogSetOutputFunction(no_log, nullptr);
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            state = 1;
        } else {
            state = -1;
            failure = SDL_GetError();
        }
    }
    reason = failure;
    return state == 1;
}

// One line, once, when there is no sound device at all.
bool no_audio_said = false;
void say_no_audio(const std::string& reason) {
    if (no_audio_said) return;
    no_audio_said = true;
    platform::report("no sound device (%s): the card hears silence and plays into nothing",
                     reason.c_str());
}

// The device one side of the card uses: SDL's device, its ring, and whether it is alive.
class Device {
  public:
    Device(bool capture, std::string name) : capture_(capture), name_(std::move(name)) {}
    ~Device() { close(); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool is_open() const { return id_ != 0; }
    int rate_hz() const { return rate_hz_; }
    Ring<float>& ring() { return *ring_; }
    LatestRing<float>& heard() { return *heard_; }

    // Opens the device (paused); false with the reason. A second open of an open device is
    // nothing.
    bool open(std::string& reason) {
        if (id_ != 0) return true;
        if (!start_sdl_audio(reason)) return false;
        SDL_AudioSpec want{};
        want.freq = native_rate();
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = capture_ ? capture_buffer_frames : playback_buffer_frames;
        want.callback = capture_ ? on_capture : on_playback;
        want.userdata = this;
        SDL_AudioSpec have{};
        {
            QuietStderr quiet;
            id_ = SDL_OpenAudioDevice(name_.empty() ? nullptr : name_.c_str(), capture_ ? 1 : 0,
                                      &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        }
        if (id_ == 0) {
            reason = SDL_GetError();
            if (reason.empty()) reason = "it cannot be opened";
            return false;
        }
        rate_hz_ = have.freq;
        buffer_frames_ = have.samples;
        const auto capacity = static_cast<std::size_t>(rate_hz_ * ring_seconds);
        if (capture_) {
            if (!heard_ || heard_->capacity() < capacity)
                heard_ = std::make_unique<LatestRing<float>>(capacity);
        } else if (!ring_ || ring_->capacity() < capacity) {
            ring_ = std::make_unique<Ring<float>>(capacity);
        }
        return true;
    }

    // Opens the device for a transfer: one that was lost is opened anew. When it cannot be
    // opened, what that means is said once ("no microphone (%s): ..." with SDL's reason), and
    // again only after an open that worked.
    bool open_for_transfer(const char* missing) {
        if (lost_) close();
        lost_ = false;
        std::string reason;
        if (open(reason)) {
            failure_said_ = false;
            return true;
        }
        // The open's own reason is kept: asking whether SDL's audio started gives its own.
        std::string start_failure;
        if (!start_sdl_audio(start_failure)) {
            say_no_audio(start_failure);
        } else if (!failure_said_) {
            failure_said_ = true;
            platform::report(missing, reason.c_str());
        }
        return false;
    }

    // The device disappeared during a transfer: said once; it is opened anew at the next.
    void lose(const char* gone) {
        platform::report("%s", gone);
        lost_ = true;
    }

    void close() {
        if (id_ == 0) return;
        QuietStderr quiet;
        SDL_CloseAudioDevice(id_);
        id_ = 0;
    }

    // Starts the device's callbacks; what the ring held is dropped (the callbacks are not
    // running while the device is paused, so both ends are ours here).
    void resume() {
        drop_held();
        start();
    }

    // What the ring holds is dropped; only while the device is paused.
    void drop_held() {
        if (capture_)
            heard_->drop_all();
        else
            ring_->drop_all();
    }

    // Starts the device's callbacks with what the ring holds.
    void start() {
        started_at_ = steady::now();
        seen_callbacks_ = callbacks_.load(std::memory_order_relaxed);
        seen_at_ = started_at_;
        SDL_PauseAudioDevice(id_, 0);
    }

    void pause() {
        if (id_ != 0) SDL_PauseAudioDevice(id_, 1);
    }

    // Whether the device is still there: SDL has not stopped it, and it has called back
    // lately.
    bool alive() {
        if (id_ == 0 || SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED) return false;
        const auto count = callbacks_.load(std::memory_order_relaxed);
        const auto now = steady::now();
        if (count != seen_callbacks_) {
            seen_callbacks_ = count;
            seen_at_ = now;
            return true;
        }
        return now - seen_at_ < silent_device_limit;
    }

    // Whether SDL has stopped the device (it is gone), or it was never opened.
    bool stopped() const { return id_ == 0 || SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED; }

    // How long the device has not called back.
    steady::duration quiet_for() {
        alive();
        return steady::now() - seen_at_;
    }

    std::size_t buffer_frames() const { return static_cast<std::size_t>(buffer_frames_); }

    // Seconds of sound the device itself buffers beyond the ring.
    double buffer_seconds() const {
        return rate_hz_ > 0 ? static_cast<double>(buffer_frames_) / rate_hz_ : 0;
    }

  private:
    int native_rate() const {
        SDL_AudioSpec spec{};
        if (name_.empty()) {
            char* default_name = nullptr;
            if (SDL_GetDefaultAudioInfo(&default_name, &spec, capture_ ? 1 : 0) == 0) {
                SDL_free(default_name);
                if (spec.freq > 0) return spec.freq;
            }
            return fallback_rate_hz;
        }
        const int count = SDL_GetNumAudioDevices(capture_ ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            const char* n = SDL_GetAudioDeviceName(i, capture_ ? 1 : 0);
            if (n != nullptr && name_ == n &&
                SDL_GetAudioDeviceSpec(i, capture_ ? 1 : 0, &spec) == 0 && spec.freq > 0)
                return spec.freq;
        }
        return fallback_rate_hz;
    }

    // The callbacks run on SDL's audio thread: they copy, count and signal, nothing more.
    static void on_capture(void* userdata, Uint8* stream, int len) {
        auto* d = static_cast<Device*>(userdata);
        d->heard_->write(reinterpret_cast<const float*>(stream),
                         static_cast<std::size_t>(len) / sizeof(float));
        d->callbacks_.fetch_add(1, std::memory_order_relaxed);
        pc::signal_device_event();
    }

    static void on_playback(void* userdata, Uint8* stream, int len) {
        auto* d = static_cast<Device*>(userdata);
        const std::size_t wanted = static_cast<std::size_t>(len) / sizeof(float);
        auto* out = reinterpret_cast<float*>(stream);
        const std::size_t got = d->ring_->read(out, wanted);
        std::fill(out + got, out + wanted, 0.0f);
        d->callbacks_.fetch_add(1, std::memory_order_relaxed);
        pc::signal_device_event();
    }

    bool capture_;
    std::string name_;
    bool lost_ = false;
    bool failure_said_ = false;
    SDL_AudioDeviceID id_ = 0;
    int rate_hz_ = 0;
    int buffer_frames_ = 0;
    std::unique_ptr<Ring<float>> ring_;         // the loudspeaker's
    std::unique_ptr<LatestRing<float>> heard_;  // the microphone's: the newest sound kept
    std::atomic<std::uint64_t> callbacks_{0};
    std::uint64_t seen_callbacks_ = 0;
    steady::time_point started_at_;
    steady::time_point seen_at_;
};

// SDL's capture device as the live microphone's port: its callback writes into the device's
// ring, which keeps the newest second.
class SdlCapture final : public CapturePort {
  public:
    explicit SdlCapture(std::string name) : device_(true, std::move(name)) { chunk_.resize(1024); }

    bool open(double) override {
        if (!device_.is_open()) running_ = false;
        return device_.open_for_transfer("no microphone (%s): the card hears silence");
    }
    double rate_hz() const override { return device_.rate_hz(); }
    // Between recordings SDL's thread goes on keeping the newest second in the ring: the next
    // prompt's recording begins with what was heard just before it, until the device closes (at
    // a long rest, or a playback).
    void resume() override {
        if (running_) return;
        device_.resume();
        running_ = true;
    }
    void pause() override {}
    void close() override {
        device_.close();
        running_ = false;
    }

    void read(std::vector<float>& out) override {
        for (;;) {
            const std::size_t n = device_.heard().read(chunk_.data(), chunk_.size());
            if (n == 0) break;
            out.insert(out.end(), chunk_.begin(), chunk_.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }

    void keep_newest(std::size_t frames) override { device_.heard().keep_newest(frames); }

    void wait_for_sound(std::chrono::milliseconds limit) override {
        const auto deadline = steady::now() + limit;
        while (device_.heard().size() == 0 && steady::now() < deadline) SDL_Delay(1);
    }

    // SDL stops a device that is gone; one it still runs that stops calling back is waited for.
    bool gone() override { return device_.stopped(); }
    Clock::duration quiet_for() override { return device_.quiet_for(); }

  private:
    Device device_;
    std::vector<float> chunk_;
    bool running_ = false;  // resumed since it was opened
};

class SdlSpeaker final : public Speaker {
  public:
    explicit SdlSpeaker(std::string name) : device_(false, std::move(name)) {}

    void speaker_on(double rate_hz) override {
        card_rate_hz_ = rate_hz;
        if (!device_.open_for_transfer("no loudspeaker (%s): playback goes nowhere")) {
            state_ = State::silent;
            return;
        }
        resampler_.start(rate_hz, device_.rate_hz());
        pending_.clear();
        // One callback's worth of silence goes first: a first callback that came before the
        // card had filled the ring would otherwise play a gap into the sound's start.
        device_.drop_held();
        const std::vector<float> silence(device_.buffer_frames(), 0.0f);
        device_.ring().write(silence.data(), silence.size());
        device_.start();
        state_ = State::playing;
    }

    std::size_t room() override {
        if (state_ != State::playing) return unlimited;
        if (!device_.alive()) {
            device_.lose("the loudspeaker is gone: playback goes nowhere until the next one");
            state_ = State::silent;
            return unlimited;
        }
        const double lead = playback_lead_buffers * device_.buffer_seconds() * device_.rate_hz();
        const double held =
            static_cast<double>(device_.ring().size()) +
            static_cast<double>(pending_.size()) * device_.rate_hz() / card_rate_hz_;
        if (held >= lead) return 0;
        return static_cast<std::size_t>((lead - held) * card_rate_hz_ / device_.rate_hz()) + 1;
    }

    void play(std::uint8_t sample) override {
        if (state_ != State::playing) return;
        pending_.push_back(pc::card::card_float(sample));
        if (pending_.size() >= pending_batch) send_pending();
    }

    void speaker_off() override {
        if (state_ != State::playing) {
            state_ = State::resting;
            return;
        }
        send_pending();
        converted_.clear();
        resampler_.finish(converted_);
        write_converted();
        // The loudspeaker plays out what it holds before it rests: the ring, then the device's
        // own buffer. Bounded, for a device that stops taking sound.
        const auto deadline =
            steady::now() +
            std::chrono::duration<double>(
                static_cast<double>(device_.ring().size()) / device_.rate_hz() + 0.5);
        while (device_.ring().size() > 0 && steady::now() < deadline && device_.alive())
            SDL_Delay(2);
        SDL_Delay(static_cast<Uint32>(std::ceil(2000.0 * device_.buffer_seconds())) + 20);
        device_.pause();
        state_ = State::resting;
    }

    void sleep() override {
        if (state_ != State::playing) device_.close();
    }

  private:
    enum class State { resting, playing, silent };
    static constexpr std::size_t pending_batch = 32;

    void send_pending() {
        converted_.clear();
        resampler_.process(pending_.data(), pending_.size(), converted_);
        pending_.clear();
        write_converted();
    }

    void write_converted() {
        std::size_t done = 0;
        while (done < converted_.size()) {
            done += device_.ring().write(converted_.data() + done, converted_.size() - done);
            if (done < converted_.size()) {
                if (!device_.alive()) return;
                SDL_Delay(2);  // only at speaker off, when a whole block plays out at once
            }
        }
    }

    Device device_;
    Resampler resampler_;
    State state_ = State::resting;
    double card_rate_hz_ = first_card_rate_hz;
    std::vector<float> pending_;
    std::vector<float> converted_;
};

// The device that part names (match_device); "" when part is empty; false when none does.
// SDL's devices of one side: SDL names them by what a user reads.
std::vector<DeviceInfo> sdl_device_list(bool capture) {
    std::vector<DeviceInfo> devices;
    const int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        const char* n = SDL_GetAudioDeviceName(i, capture ? 1 : 0);
        if (n != nullptr) devices.push_back({capture, n, n});
    }
    return devices;
}

bool find_device(bool capture, const std::string& part, std::string& name, std::string& error) {
    name.clear();
    if (part.empty()) return true;
    std::string reason;
    if (!start_sdl_audio(reason)) {
        error = "no sound devices to choose from (" + reason + ")";
        return false;
    }
    return match_device(sdl_device_list(capture), capture, part, name, error);
}

}  // namespace

bool list_devices(std::FILE* out) {
    std::string reason;
    if (!start_sdl_audio(reason)) {
        platform::report("no sound devices (%s)", reason.c_str());
        return false;
    }
    for (const bool capture : {true, false}) {
        for (const DeviceInfo& d : sdl_device_list(capture))
            std::fprintf(out, "%s: %s\n", capture ? "capture" : "playback", d.name.c_str());
    }
    return true;
}

bool sdl_devices(const std::string& input, const std::string& output, DEVICE_PAIR& devices,
                 std::string& error) {
    std::string mic_name;
    std::string speaker_name;
    if (!find_device(true, input, mic_name, error) ||
        !find_device(false, output, speaker_name, error))
        return false;
    devices.microphone = std::make_unique<LiveMicrophone>(std::make_unique<SdlCapture>(mic_name));
    devices.speaker = std::make_unique<SdlSpeaker>(speaker_name);
    return true;
}

}  // namespace audio
