#include "tameval/card_path.h"

#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/file_devices.h"
#include "platform/conio/conio.h"
#include "platform/pc/board.h"
#include "platform/pc/clock.h"
#include "voicelib/features.h"
#include "voicelib/sbaudio.h"
#include "voicelib/voice_state.h"

namespace tameval {
namespace {

constexpr double card_rate = 8000.0;  // the rate tamrin records at (time constant 131)

// What a child sends back: the analysis without its reason, then the reason's bytes.
struct WIRE {
    OUTCOME outcome;
    bool ended_by_rule;
    std::uint16_t samples;
    std::uint32_t reason_bytes;
    float feature[15][10];
};

// The samples of the whole file as the card hears it at 8000 Hz, up to the buffer's size.
std::uint16_t hear_whole(const std::string& path, std::int8_t* buffer) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return 0;
    sf_close(file);
    const double heard = std::floor(static_cast<double>(info.frames) * card_rate /
                                    static_cast<double>(info.samplerate));
    const auto count =
        static_cast<std::uint16_t>(std::min<double>(heard, double{sample_buffer_bytes}));
    for (std::uint16_t i = 0; i < count; ++i)
        buffer[i] = static_cast<std::int8_t>(audio::microphone().capture(card_rate) - 128);
    return count;
}

bool write_all(int fd, const void* data, std::size_t bytes) {
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

// The child: hears one take and sends its analysis; never returns.
[[noreturn]] void run_child(const std::string& path, bool whole, int out) {
    // The key test of the recording reads standard input: the child's is empty, so the end of
    // input is the key that ends a recording once the whole file has been heard.
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
    const ANALYSIS a = analyse_here(path, whole);
    WIRE wire{
        a.outcome, a.ended_by_rule, a.samples, static_cast<std::uint32_t>(a.reason.size()), {}};
    std::memcpy(wire.feature, a.feature, sizeof wire.feature);
    const bool sent =
        write_all(out, &wire, sizeof wire) && write_all(out, a.reason.data(), a.reason.size());
    ::_exit(sent ? 0 : 1);
}

struct CHILD {
    pid_t pid = -1;
    int fd = -1;
    std::size_t index = 0;
    std::string bytes;
};

// Reads what the child sent once it has closed its end, and reaps it.
ANALYSIS collect(CHILD& child) {
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(child.fd);
    ANALYSIS a;
    WIRE wire{};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || child.bytes.size() < sizeof wire) {
        a.outcome = OUTCOME::skipped;
        a.reason = WIFSIGNALED(status)
                       ? std::string("its analysis failed (") + strsignal(WTERMSIG(status)) + ")"
                       : "its analysis failed";
        return a;
    }
    std::memcpy(&wire, child.bytes.data(), sizeof wire);
    a.outcome = wire.outcome;
    a.ended_by_rule = wire.ended_by_rule;
    a.samples = wire.samples;
    std::memcpy(a.feature, wire.feature, sizeof a.feature);
    a.reason = child.bytes.substr(sizeof wire, wire.reason_bytes);
    return a;
}

}  // namespace

void wire_machine() {
    pc::power_on();
    conio::set_poll_hook([] { pc::interrupt_window(); });
    conio::set_key_gate(audio::keys_pass);
}

ANALYSIS analyse_here(const std::string& path, bool whole) {
    ANALYSIS a;
    std::string error;
    if (!audio::open_microphone_file(path, error)) {
        a.outcome = OUTCOME::skipped;
        a.reason = error;
        return a;
    }
    static std::int8_t buffer[sample_buffer_bytes];
    if (whole) {
        a.samples = hear_whole(path, buffer);
    } else {
        a.samples = adc2(buffer, sample_buffer_bytes);
        // The keys pass only once the file and the silence after it have been heard: then
        // what ended the recording was the end of input, not the rule.
        a.ended_by_rule = !audio::keys_pass();
    }
    audio::set_microphone(nullptr);
    if (a.samples < shortest_utterance) {
        a.outcome = OUTCOME::too_short;
        return a;
    }
    signal_feature(buffer, a.samples, a.feature);
    a.outcome = OUTCOME::analysed;
    return a;
}

void analyse_takes(const std::vector<std::string>& paths, bool whole, int jobs,
                   const std::function<void(std::size_t, ANALYSIS&&)>& done) {
    std::vector<CHILD> running;
    std::size_t next = 0;
    std::fflush(nullptr);  // nothing buffered is written twice
    while (next < paths.size() || !running.empty()) {
        while (next < paths.size() && static_cast<int>(running.size()) < std::max(jobs, 1)) {
            int fds[2];
            CHILD child;
            child.index = next;
            const bool piped = ::pipe2(fds, O_CLOEXEC) == 0;
            child.pid = piped ? ::fork() : -1;
            if (child.pid == 0) {
                ::close(fds[0]);
                run_child(paths[next], whole, fds[1]);
            }
            if (piped) ::close(fds[1]);
            if (child.pid < 0) {
                if (piped) ::close(fds[0]);
                if (!running.empty()) break;  // wait for a child to end, then try again
                ANALYSIS a;
                a.reason = std::string("cannot start its analysis: ") + std::strerror(errno);
                done(next++, std::move(a));
                continue;
            }
            child.fd = fds[0];
            running.push_back(std::move(child));
            ++next;
        }
        if (running.empty()) continue;
        std::vector<pollfd> fds(running.size());
        for (std::size_t i = 0; i < running.size(); ++i) fds[i] = {running[i].fd, POLLIN, 0};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            std::abort();
        }
        for (std::size_t i = running.size(); i-- > 0;) {
            if (fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(running[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                running[i].bytes.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            CHILD child = std::move(running[i]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            done(child.index, collect(child));
        }
    }
}

}  // namespace tameval
