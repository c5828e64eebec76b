#include "platform/audio/pulse_audio.h"

#include <poll.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/device_names.h"
#include "platform/audio/level_meter.h"
#include "platform/audio/live_microphone.h"
#include "platform/audio/resampler.h"
#include "platform/card_rates.h"
#include "platform/clock/real_clock.h"
#include "platform/host/host_library.h"
#include "platform/report.h"

namespace audio {
namespace {

using steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The microphone's sound comes in fragments; each costs a wake-up of ours and the server's, and
// a recording's end waits for the fragment that completes its last block. So their length
// follows what the recording can do next:
// - while the stream listens between recordings, and at a recording's prompt, they are this
//   long, so that the pre-roll holds the sound from right before the prompt;
constexpr int listen_fragment_ms = 20;
// - while a recording cannot end soon (it waits for speech, or the speech is loud), this many
//   of the card's blocks: a recording ends only after eleven quiet blocks;
constexpr int long_fragment_blocks = 10;
// - from an utterance's first quiet block on (the server takes a new length at once, long
//   before the end), this long, which bounds the end's wait.
constexpr int ending_fragment_ms = 2;
// On PipeWire's service they stay at listen_fragment_ms. A new length there is a new length of
// the graph's cycle for every stream of the device: a shorter one takes effect only once the
// longer one in flight has passed, and the change loses sound, as the sound played into a sink
// (the virtual microphone of the tests, which records a null sink's monitor) skips by up to the
// difference of the cycles (8 ms from 20 to 5.3 ms, 56 ms from 43 ms), so that a change within
// a word cuts it.

// The loudspeaker's stream holds this much, and asks for more in pieces of this much: a long
// buffer and long requests cost few wake-ups. A playback plays out what the buffer holds at its
// end.
constexpr int playback_buffer_ms = 400;
constexpr int playback_request_ms = 150;
// How long the server has to answer a connection, a stream's start or a list of devices.
constexpr auto answer_limit = milliseconds(2000);
// How long a closed stream's last word to the server may take to go out.
constexpr auto close_limit = milliseconds(200);
// The most descriptors of the library's that one wait joins to the clock's.
constexpr int most_library_fds = 32;
constexpr int most_clock_fds = 8;

// The server's rate for a stream at the card's rate: the card's own in whole hertz, within
// what the server takes.
std::uint32_t server_rate(double card_rate_hz) {
    const long r = std::lround(card_rate_hz);
    return static_cast<std::uint32_t>(std::clamp<long>(r, 1, PA_RATE_MAX));
}

// The connection to the server, with the library's main loop, which runs only here on the main
// thread: in the clock's waits, and in the few waits of our own (for the server's answers and a
// playback's end).
class Connection final : public pc::DeviceWaiter {
  public:
    // Never destroyed: the devices, which may close their streams at the process's end, are
    // static too, and the server sees the socket close.
    static Connection& get() {
        static Connection& connection = *new Connection;
        return connection;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects when not connected (again after the server went away); false with the reason.
    bool ready(std::string& reason) {
        if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) return true;
        if (loop_ == nullptr) {
            loop_ = pa_mainloop_new();
            if (loop_ == nullptr) {
                reason = "no main loop";
                return false;
            }
            pa_mainloop_set_poll_func(loop_, poll_func, this);
            pc::set_device_waiter(this);
        }
        drop_context();
        context_ = pa_context_new(pa_mainloop_get_api(loop_), platform::program_name());
        if (context_ == nullptr) {
            reason = "no context";
            return false;
        }
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            reason = pa_strerror(pa_context_errno(context_));
            drop_context();
            return false;
        }
        const bool up = run_until([this] {
            const pa_context_state_t s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        if (up && pa_context_get_state(context_) == PA_CONTEXT_READY) return true;
        reason = up ? pa_strerror(pa_context_errno(context_)) : "the server does not answer";
        drop_context();
        return false;
    }

    pa_context* context() { return context_; }

    // Whether the server is PipeWire's PulseAudio service (its name says so); asked once per
    // connection.
    bool on_pipewire() {
        if (context_ == nullptr) return false;
        if (!server_known_) {
            server_known_ = true;
            finish(pa_context_get_server_info(
                context_,
                [](pa_context*, const pa_server_info* info, void* userdata) {
                    auto* c = static_cast<Connection*>(userdata);
                    c->pipewire_ = info != nullptr && info->server_name != nullptr &&
                                   contains_ignoring_case(info->server_name, "pipewire");
                },
                this));
        }
        return pipewire_;
    }

    // Runs the loop until done() holds, waiting for the server at most answer_limit (or
    // until `until`); false when time ran out.
    template <typename Done>
    bool run_until(Done done, steady::time_point until = steady::time_point::max()) {
        const auto deadline = std::min(until, steady::now() + answer_limit);
        while (!done()) {
            const auto left = deadline - steady::now();
            if (left <= steady::duration::zero()) return false;
            iterate(static_cast<int>(
                std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
        }
        return true;
    }

    // Runs what has come from the server, without waiting.
    void pump() {
        if (loop_ != nullptr) iterate(0);
    }

    // Sends what the library still holds for the server (a stream's disconnection, say), waiting
    // at most close_limit: the library writes only while its loop runs, and at the menu nothing
    // runs it.
    void send_pending() {
        if (context_ == nullptr) return;
        run_until([this] { return pa_context_is_pending(context_) == 0; },
                  steady::now() + close_limit);
    }

    // Waits an operation out (bounded) and lets it go.
    void finish(pa_operation* op) {
        if (op == nullptr) return;
        run_until([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        pa_operation_unref(op);
    }

    void wait(pollfd* fds, int n, const timespec& timeout) override {
        clock_fds_ = fds;
        clock_fd_count_ = std::min(n, most_clock_fds);
        clock_timeout_ = timeout;
        if (pa_mainloop_prepare(loop_, -1) >= 0 && pa_mainloop_poll(loop_) >= 0)
            pa_mainloop_dispatch(loop_);
        clock_fd_count_ = 0;
        clock_fds_ = nullptr;
    }

  private:
    Connection() = default;
    ~Connection() = default;

    void drop_context() {
        server_known_ = false;
        pipewire_ = false;
        if (context_ == nullptr) return;
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }

    // One round of the loop, waiting at most timeout_us (-1: for the library's own timers).
    void iterate(int timeout_us) {
        if (pa_mainloop_prepare(loop_, timeout_us) >= 0 && pa_mainloop_poll(loop_) >= 0)
            pa_mainloop_dispatch(loop_);
    }

    // The library's poll, joined in a clock's wait by the clock's descriptors and timeout.
    static int poll_func(pollfd* ufds, unsigned long nfds, int timeout_ms, void* userdata) {
        auto* c = static_cast<Connection*>(userdata);
        if (nfds > static_cast<unsigned long>(most_library_fds) ||
            (c->clock_fd_count_ == 0 && c->clock_fds_ == nullptr))
            return ::poll(ufds, nfds, timeout_ms);
        pollfd all[most_library_fds + most_clock_fds];
        const int library = static_cast<int>(nfds);
        std::copy(ufds, ufds + library, all);
        std::copy(c->clock_fds_, c->clock_fds_ + c->clock_fd_count_, all + library);
        timespec timeout = c->clock_timeout_;
        if (timeout_ms >= 0 &&
            static_cast<long long>(timeout_ms) * 1000 <
                static_cast<long long>(timeout.tv_sec) * 1'000'000 + timeout.tv_nsec / 1000) {
            timeout.tv_sec = timeout_ms / 1000;
            timeout.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1'000'000;
        }
        const int r =
            ::ppoll(all, static_cast<nfds_t>(library + c->clock_fd_count_), &timeout, nullptr);
        if (r < 0) return r;
        int ready = 0;
        for (int i = 0; i < library; ++i) {
            ufds[i].revents = all[i].revents;
            if (all[i].revents != 0) ++ready;
        }
        for (int i = 0; i < c->clock_fd_count_; ++i)
            c->clock_fds_[i].revents = all[library + i].revents;
        return ready;
    }

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool server_known_ = false;
    bool pipewire_ = false;
    pollfd* clock_fds_ = nullptr;
    int clock_fd_count_ = 0;
    timespec clock_timeout_{};
};

// One side of the card's stream on the server: opened at the first transfer, at the card's
// rate in whole hertz, mono floats.
class Stream {
  public:
    Stream(bool capture, std::string device) : capture_(capture), device_(std::move(device)) {}
    ~Stream() { close(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    pa_stream* get() { return stream_; }
    std::uint32_t rate() const { return rate_; }
    bool failed() const {
        return stream_ == nullptr || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
    }

    // Opens the stream at rate (corked), or keeps the one open at that rate; false with the
    // reason. Waits (bounded) for the server to take it.
    bool open(std::uint32_t rate, pa_stream_request_cb_t on_data, void* userdata,
              std::string& reason) {
        if (stream_ != nullptr && rate_ == rate && !failed()) return true;
        close();
        Connection& c = Connection::get();
        if (!c.ready(reason)) return false;
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, rate, 1};
        stream_ = pa_stream_new(c.context(), capture_ ? "capture" : "playback", &spec, nullptr);
        if (stream_ == nullptr) {
            reason = pa_strerror(pa_context_errno(c.context()));
            return false;
        }
        rate_ = rate;
        const auto bytes = [rate](int ms) {
            return static_cast<std::uint32_t>(sizeof(float) * rate * ms / 1000);
        };
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = capture_ ? static_cast<std::uint32_t>(-1) : bytes(playback_buffer_ms);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = capture_ ? static_cast<std::uint32_t>(-1) : bytes(playback_request_ms);
        attr.fragsize = capture_ ? bytes(listen_fragment_ms) : static_cast<std::uint32_t>(-1);
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        const char* device = device_.empty() ? nullptr : device_.c_str();
        int r = 0;
        if (capture_) {
            pa_stream_set_read_callback(stream_, on_data, userdata);
            r = pa_stream_connect_record(stream_, device, &attr, flags);
        } else {
            pa_stream_set_write_callback(stream_, on_data, userdata);
            r = pa_stream_connect_playback(stream_, device, &attr, flags, nullptr, nullptr);
        }
        if (r == 0) {
            c.run_until([this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; });
            if (pa_stream_get_state(stream_) == PA_STREAM_READY) return true;
        }
        reason = pa_strerror(pa_context_errno(c.context()));
        if (reason.empty() || pa_context_errno(c.context()) == PA_OK)
            reason = "the server did not take the stream";
        close();
        return false;
    }

    // Opens it for a transfer: when it cannot be, what that means is said once (`missing`,
    // with the reason), again only after an open that worked.
    bool open_for_transfer(std::uint32_t rate, pa_stream_request_cb_t on_data, void* userdata,
                           const char* missing) {
        std::string reason;
        if (open(rate, on_data, userdata, reason)) {
            failure_said_ = false;
            return true;
        }
        if (!failure_said_) {
            failure_said_ = true;
            platform::report(missing, reason.c_str());
        }
        return false;
    }

    // A capture stream's fragments from here on (without waiting for the server).
    void set_fragment(int ms) {
        if (failed() || !capture_) return;
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(sizeof(float) * rate_ * ms / 1000);
        pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr);
        if (op != nullptr) pa_operation_unref(op);
    }

    void cork(bool on) {
        if (failed()) return;
        Connection::get().finish(pa_stream_cork(stream_, on ? 1 : 0, nullptr, nullptr));
    }

    void close() {
        if (stream_ == nullptr) return;
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        const bool connected = pa_stream_get_state(stream_) == PA_STREAM_READY;
        if (connected) pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        if (connected) Connection::get().send_pending();
    }

  private:
    bool capture_;
    std::string device_;
    pa_stream* stream_ = nullptr;
    std::uint32_t rate_ = 0;
    bool failure_said_ = false;
};

// The microphone's stream as the live microphone's port: what the server sends is kept as it
// comes (in the library's loop, which runs in the clock's waits), the newest few seconds of it.
class PulseCapture final : public CapturePort {
  public:
    explicit PulseCapture(std::string device) : stream_(true, std::move(device)) {}

    bool open(double card_rate_hz) override {
        if (!stream_.open_for_transfer(server_rate(card_rate_hz), on_read, this,
                                       "no microphone (%s): the card hears silence"))
            return false;
        card_rate_hz_ = card_rate_hz;
        return true;
    }

    double rate_hz() const override { return stream_.rate(); }

    // What came before the cork is the last recording's: dropped with what the server holds.
    void resume() override {
        fragment_ms_ = listen_fragment_ms;
        adaptive_ = !Connection::get().on_pipewire();
        Connection::get().pump();
        Connection::get().finish(pa_stream_flush(stream_.get(), nullptr, nullptr));
        held_.clear();
        stream_.cork(false);
        last_data_ = Clock::now();
    }

    void pause() override {
        stream_.cork(true);
        held_.clear();
    }

    void close() override {
        stream_.close();
        held_.clear();
    }

    void read(std::vector<float>& out) override {
        Connection::get().pump();
        out.insert(out.end(), held_.begin(), held_.end());
        held_.clear();
    }

    void keep_newest(std::size_t frames) override {
        Connection::get().pump();
        if (held_.size() > frames)
            held_.erase(held_.begin(),
                        held_.begin() + static_cast<std::ptrdiff_t>(held_.size() - frames));
    }

    void wait_for_sound(std::chrono::milliseconds limit) override {
        Connection::get().run_until([this] { return !held_.empty() || stream_.failed(); },
                                    steady::now() + limit);
    }

    bool gone() override { return stream_.failed(); }

    Clock::duration quiet_for() override { return Clock::now() - last_data_; }

    // The stream's fragments follow the recording (not on PipeWire's service).
    void follow(Phase phase) override {
        switch (phase) {
            case Phase::listening:
                use_fragment(listen_fragment_ms);
                break;
            case Phase::cannot_end_soon:
                use_fragment(long_fragment_ms());
                break;
            case Phase::may_end:
                use_fragment(ending_fragment_ms);
                break;
        }
    }

  private:
    // While it listens, and in a stall, at most this much is kept (the newest).
    static constexpr double most_held_seconds = 5.0;

    // The long fragments' length at the card's rate.
    int long_fragment_ms() const {
        return static_cast<int>(
            std::lround(long_fragment_blocks * LevelMeter::block_size * 1000.0 / card_rate_hz_));
    }

    void use_fragment(int ms) {
        if (ms == fragment_ms_ || !adaptive_ || stream_.failed()) return;
        stream_.set_fragment(ms);
        fragment_ms_ = ms;
    }

    static void on_read(pa_stream* s, std::size_t, void* userdata) {
        auto* c = static_cast<PulseCapture*>(userdata);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
            const std::size_t n = bytes / sizeof(float);
            if (data != nullptr) {
                const auto* f = static_cast<const float*>(data);
                c->held_.insert(c->held_.end(), f, f + n);
            } else {
                c->held_.insert(c->held_.end(), n, 0.0f);  // a hole in the stream: silence
            }
            c->last_data_ = Clock::now();
            pa_stream_drop(s);
        }
        const auto most = static_cast<std::size_t>(most_held_seconds * c->stream_.rate());
        if (c->held_.size() > most)
            c->held_.erase(c->held_.begin(),
                           c->held_.begin() + static_cast<std::ptrdiff_t>(c->held_.size() - most));
    }

    Stream stream_;
    double card_rate_hz_ = first_card_rate_hz;
    std::vector<float> held_;  // what the server sent, not yet read
    Clock::time_point last_data_;
    int fragment_ms_ = listen_fragment_ms;
    bool adaptive_ = false;  // the fragments follow the recording (not on PipeWire)
};

class PulseSpeaker final : public Speaker {
  public:
    explicit PulseSpeaker(std::string device) : stream_(false, std::move(device)) {}

    void speaker_on(double rate_hz) override {
        card_rate_hz_ = rate_hz;
        if (!stream_.open_for_transfer(server_rate(rate_hz), nullptr, nullptr,
                                       "no loudspeaker (%s): playback goes nowhere")) {
            state_ = State::silent;
            return;
        }
        resampler_.start(rate_hz, stream_.rate());
        pending_.clear();
        state_ = State::playing;
        // PipeWire's server ends a drain on a whole period and leaves its read position past
        // the last sample written, by up to a period; the next playback would lose that much
        // of its start. A flush puts the write position back on the read position (on
        // PulseAudio, whose drained queue is empty, it changes nothing).
        Connection::get().finish(pa_stream_flush(stream_.get(), nullptr, nullptr));
        stream_.cork(false);
    }

    std::size_t room() override {
        if (state_ != State::playing) return unlimited;
        if (stream_.failed()) {
            lose();
            return unlimited;
        }
        const double writable =
            static_cast<double>(pa_stream_writable_size(stream_.get()) / sizeof(float)) *
            card_rate_hz_ / stream_.rate();
        const double left = writable - static_cast<double>(pending_.size());
        if (left >= 1) return static_cast<std::size_t>(left);
        send_pending();
        return 0;
    }

    void play(std::uint8_t sample) override {
        if (state_ != State::playing) return;
        pending_.push_back(pc::card::card_float(sample));
    }

    void play_block(const std::uint8_t* samples, std::size_t n) override {
        if (state_ != State::playing) return;
        for (std::size_t i = 0; i < n; ++i) pending_.push_back(pc::card::card_float(samples[i]));
    }

    void speaker_off() override {
        if (state_ != State::playing) {
            state_ = State::resting;
            return;
        }
        send_pending();
        converted_.clear();
        resampler_.finish(converted_);
        write(converted_);
        // The loudspeaker plays out what its stream holds before it rests; bounded, for a
        // server that stops taking sound.
        Connection& c = Connection::get();
        bool drained = false;
        if (!stream_.failed()) {
            pa_operation* op = pa_stream_drain(
                stream_.get(),
                [](pa_stream*, int, void* done) { *static_cast<bool*>(done) = true; }, &drained);
            const auto until = steady::now() + milliseconds(playback_buffer_ms + 500);
            c.run_until([&] { return drained || stream_.failed(); }, until);
            if (op != nullptr) {
                if (!drained) pa_operation_cancel(op);
                pa_operation_unref(op);
            }
        }
        if (stream_.failed()) {
            lose();
            state_ = State::resting;
            return;
        }
        stream_.cork(true);
        state_ = State::resting;
    }

    void sleep() override {
        if (state_ != State::playing) stream_.close();
    }

  private:
    enum class State { resting, playing, silent };

    void lose() {
        platform::report("the loudspeaker is gone: playback goes nowhere until the next one");
        stream_.close();
        state_ = State::silent;
    }

    void send_pending() {
        if (pending_.empty()) return;
        converted_.clear();
        resampler_.process(pending_.data(), pending_.size(), converted_);
        pending_.clear();
        write(converted_);
    }

    void write(const std::vector<float>& samples) {
        if (samples.empty() || stream_.failed()) return;
        pa_stream_write(stream_.get(), samples.data(), samples.size() * sizeof(float), nullptr, 0,
                        PA_SEEK_RELATIVE);
    }

    Stream stream_;
    Resampler resampler_;
    State state_ = State::resting;
    double card_rate_hz_ = first_card_rate_hz;
    std::vector<float> pending_;
    std::vector<float> converted_;
};

// The server's sources (less the monitors of its sinks) and sinks; false with the reason.
bool server_devices(std::vector<DeviceInfo>& devices, std::string& reason) {
    Connection& c = Connection::get();
    if (!c.ready(reason)) return false;
    devices.clear();
    c.finish(pa_context_get_source_info_list(
        c.context(),
        [](pa_context*, const pa_source_info* i, int eol, void* userdata) {
            if (eol != 0 || i == nullptr || i->monitor_of_sink != PA_INVALID_INDEX) return;
            static_cast<std::vector<DeviceInfo>*>(userdata)->push_back(
                {true, i->name, i->description != nullptr ? i->description : i->name});
        },
        &devices));
    c.finish(pa_context_get_sink_info_list(
        c.context(),
        [](pa_context*, const pa_sink_info* i, int eol, void* userdata) {
            if (eol != 0 || i == nullptr) return;
            static_cast<std::vector<DeviceInfo>*>(userdata)->push_back(
                {false, i->name, i->description != nullptr ? i->description : i->name});
        },
        &devices));
    return true;
}

}  // namespace

bool pulse_server_answers() {
    const char* choice = std::getenv("VOICE_AUDIO");
    if (choice != nullptr && std::strcmp(choice, "sdl") == 0) return false;
    std::string reason;
    if (!platform::pulse_library().load(reason)) return false;
    return Connection::get().ready(reason);
}

bool pulse_list_devices(std::FILE* out) {
    std::vector<DeviceInfo> devices;
    std::string reason;
    if (!server_devices(devices, reason)) {
        platform::report("no sound devices (%s)", reason.c_str());
        return false;
    }
    for (const DeviceInfo& d : devices)
        std::fprintf(out, "%s: %s [%s]\n", d.capture ? "capture" : "playback",
                     d.description.c_str(), d.name.c_str());
    return true;
}

bool pulse_devices(const std::string& input, const std::string& output, DEVICE_PAIR& devices,
                   std::string& error) {
    std::string mic;
    std::string speaker;
    if (!input.empty() || !output.empty()) {
        std::vector<DeviceInfo> known;
        std::string reason;
        if (!server_devices(known, reason)) {
            error = "no sound devices to choose from (" + reason + ")";
            return false;
        }
        if (!match_device(known, true, input, mic, error) ||
            !match_device(known, false, output, speaker, error))
            return false;
    }
    devices.microphone = std::make_unique<LiveMicrophone>(std::make_unique<PulseCapture>(mic));
    devices.speaker = std::make_unique<PulseSpeaker>(speaker);
    return true;
}

}  // namespace audio
