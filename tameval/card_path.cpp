#include "tameval/card_path.h"

#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/file_devices.h"
#include "platform/clock/clock.h"
#include "platform/conio/conio.h"
#include "platform/pc/board.h"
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

// Reads from fd until its end.
std::string read_all(int fd) {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// An analysis as bytes: the fixed part, then the reason.
std::string encode(const ANALYSIS& a) {
    WIRE wire{
        a.outcome, a.ended_by_rule, a.samples, static_cast<std::uint32_t>(a.reason.size()), {}};
    std::memcpy(wire.feature, a.feature, sizeof wire.feature);
    std::string bytes(reinterpret_cast<const char*>(&wire), sizeof wire);
    return bytes + a.reason;
}

// The analysis in bytes[from...], and where the next one starts; false while it is not all
// there.
bool decode(const std::string& bytes, std::size_t& from, ANALYSIS& a) {
    WIRE wire{};
    if (bytes.size() - from < sizeof wire) return false;
    std::memcpy(&wire, bytes.data() + from, sizeof wire);
    if (bytes.size() - from - sizeof wire < wire.reason_bytes) return false;
    a.outcome = wire.outcome;
    a.ended_by_rule = wire.ended_by_rule;
    a.samples = wire.samples;
    std::memcpy(a.feature, wire.feature, sizeof a.feature);
    a.reason = bytes.substr(from + sizeof wire, wire.reason_bytes);
    from += sizeof wire + wire.reason_bytes;
    return true;
}

ANALYSIS failed(const std::string& reason) {
    ANALYSIS a;
    a.outcome = OUTCOME::skipped;
    a.reason = reason;
    return a;
}

// One take in a process of its own, forked from this one (whose card never ran).
ANALYSIS analyse_in_child(const std::string& path, bool whole) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return failed(std::string("cannot start its analysis: ") + std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The key test of the recording reads standard input: the child's is empty, so the end
        // of input is the key that ends a recording once the whole file has been heard.
        const int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
        const std::string bytes = encode(analyse_here(path, whole));
        ::_exit(write_all(fds[1], bytes.data(), bytes.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    if (pid < 0) {
        const int error = errno;
        ::close(fds[0]);
        return failed(std::string("cannot start its analysis: ") + std::strerror(error));
    }
    const std::string bytes = read_all(fds[0]);
    ::close(fds[0]);
    const int status = wait_for(pid);
    ANALYSIS a;
    std::size_t from = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && decode(bytes, from, a)) return a;
    return failed(WIFSIGNALED(status)
                      ? std::string("its analysis failed (") + strsignal(WTERMSIG(status)) + ")"
                      : "its analysis failed");
}

// A worker: takes the next take from the shared counter until none are left, hears each in a
// child of its own and sends the index and the analysis to out.
[[noreturn]] void run_worker(const std::vector<std::string>& paths, bool whole,
                             std::atomic<std::size_t>& next, int out) {
    for (;;) {
        const std::size_t i = next.fetch_add(1);
        if (i >= paths.size()) break;
        const std::uint64_t index = i;
        const std::string bytes = std::string(reinterpret_cast<const char*>(&index), sizeof index) +
                                  encode(analyse_in_child(paths[i], whole));
        if (!write_all(out, bytes.data(), bytes.size())) ::_exit(1);
    }
    ::_exit(0);
}

struct WORKER {
    pid_t pid = -1;
    int fd = -1;
    std::string bytes;
    std::size_t used = 0;
};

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
    if (paths.empty()) return;
    // The workers share the counter of the next take; each forks the child of each take itself,
    // so that the forks run in parallel too.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        for (std::size_t i = 0; i < paths.size(); ++i)
            done(i, failed(std::string("cannot start its analysis: ") + std::strerror(errno)));
        return;
    }
    auto* next = new (shared) std::atomic<std::size_t>(0);
    std::vector<bool> reported(paths.size(), false);
    std::vector<WORKER> workers;
    std::fflush(nullptr);  // nothing buffered is written twice
    const auto count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), paths.size());
    for (std::size_t w = 0; w < count; ++w) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) break;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            for (const WORKER& other : workers) ::close(other.fd);
            run_worker(paths, whole, *next, fds[1]);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            break;
        }
        workers.push_back({pid, fds[0], {}, 0});
    }
    if (workers.empty()) {
        // No worker could start: this process hears the takes one after another instead.
        for (std::size_t i = next->fetch_add(1); i < paths.size(); i = next->fetch_add(1))
            done(i, analyse_in_child(paths[i], whole));
    }
    while (!workers.empty()) {
        std::vector<pollfd> fds(workers.size());
        for (std::size_t i = 0; i < workers.size(); ++i) fds[i] = {workers[i].fd, POLLIN, 0};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t w = workers.size(); w-- > 0;) {
            if (fds[w].revents == 0) continue;
            WORKER& worker = workers[w];
            char chunk[1 << 14];
            const ssize_t n = ::read(worker.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                worker.bytes.append(chunk, static_cast<std::size_t>(n));
                for (;;) {
                    std::uint64_t index = 0;
                    if (worker.bytes.size() - worker.used < sizeof index) break;
                    std::memcpy(&index, worker.bytes.data() + worker.used, sizeof index);
                    std::size_t from = worker.used + sizeof index;
                    ANALYSIS a;
                    if (!decode(worker.bytes, from, a)) break;
                    worker.used = from;
                    if (index < paths.size() && !reported[index]) {
                        reported[index] = true;
                        done(index, std::move(a));
                    }
                }
                worker.bytes.erase(0, worker.used);
                worker.used = 0;
                continue;
            }
            ::close(worker.fd);
            wait_for(worker.pid);
            workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(w));
        }
    }
    // A take that a worker claimed and never reported (the worker was killed) is not lost
    // silently.
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!reported[i]) done(i, failed("its analysis failed"));
    ::munmap(shared, sizeof(std::atomic<std::size_t>));
}

}  // namespace tameval
