#include "tameval/workers.h"

#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>

#include "platform/apart.h"

namespace tameval {
namespace {

// One take's analysis on a pipe: this record as it is in memory, then reason_bytes bytes of its
// reason and sample_bytes of its samples. A worker sends one for each take it hears.
struct RECORD {
    std::uint64_t index = 0;  // the take's place in paths
    HEARD heard;
    float feature[frame_count][feature_order];
    std::uint32_t reason_bytes = 0;
    std::uint32_t sample_bytes = 0;
};
static_assert(std::is_trivially_copyable_v<RECORD>);

std::string encode(std::size_t index, const ANALYSIS& a) {
    RECORD record;
    record.index = index;
    record.heard = a.heard;
    std::memcpy(record.feature, a.feature, sizeof record.feature);
    record.reason_bytes = static_cast<std::uint32_t>(a.reason.size());
    record.sample_bytes = static_cast<std::uint32_t>(a.samples.size());
    std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
    bytes += a.reason;
    bytes.append(reinterpret_cast<const char*>(a.samples.data()), a.samples.size());
    return bytes;
}

// The analysis in bytes[from...] and its take's index, and where the next record starts; false
// while it is not all there.
bool decode(const std::string& bytes, std::size_t& from, std::uint64_t& index, ANALYSIS& a) {
    RECORD record;
    if (bytes.size() - from < sizeof record) return false;
    std::memcpy(&record, bytes.data() + from, sizeof record);
    const std::size_t tail = std::size_t{record.reason_bytes} + record.sample_bytes;
    if (bytes.size() - from - sizeof record < tail) return false;
    index = record.index;
    a.heard = record.heard;
    std::memcpy(a.feature, record.feature, sizeof a.feature);
    const std::size_t at = from + sizeof record;
    a.reason = bytes.substr(at, record.reason_bytes);
    const char* samples = bytes.data() + at + record.reason_bytes;
    a.samples.assign(samples, samples + record.sample_bytes);
    from += sizeof record + tail;
    return true;
}

ANALYSIS failed(const std::string& reason) {
    ANALYSIS a;
    a.heard.outcome = OUTCOME::skipped;
    a.reason = reason;
    return a;
}

// The workers alive, for the signal handler: a pid in each slot in use, 0 in the others.
constexpr std::size_t most_workers = 4096;
std::atomic<pid_t> live[most_workers];
static_assert(std::atomic<pid_t>::is_always_lock_free);

constexpr int stop_signals[] = {SIGTERM, SIGHUP, SIGINT};

void stop_and_end(int signal) {
    for (auto& slot : live) {
        const pid_t pid = slot.load();
        if (pid > 0) ::kill(pid, SIGKILL);
    }
    // Waited for, so that none is left even for a moment once this process has ended.
    for (auto& slot : live) {
        const pid_t pid = slot.load();
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered as this handler returns
}

// The indices a worker is sent, read as many at a time as have come.
class Indices {
  public:
    explicit Indices(int fd) : fd_(fd) {}
    // The next index; false at the end of the socket.
    bool next(std::uint64_t& index) {
        while (have_ - used_ < sizeof index) {
            if (used_ > 0) {
                std::memmove(bytes_, bytes_ + used_, have_ - used_);
                have_ -= used_;
                used_ = 0;
            }
            const ssize_t n = ::read(fd_, bytes_ + have_, sizeof bytes_ - have_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            have_ += static_cast<std::size_t>(n);
        }
        std::memcpy(&index, bytes_ + used_, sizeof index);
        used_ += sizeof index;
        return true;
    }

  private:
    int fd_;
    char bytes_[256];
    std::size_t have_ = 0, used_ = 0;
};

// The free memory at the top of a worker's heap that it keeps, and the size of a block that the
// heap still holds (larger ones are mapped apart).
constexpr int worker_heap_kept = 32 << 20;

// A worker: hears the take of each index this process is sent, in the order sent, and sends back
// its record, until the socket ends. Its processor time for one take is bounded by cpu_limit_s.
[[noreturn]] void run_worker(int fd, pid_t parent, unsigned cpu_limit_s, const HEAR& hear) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);  // the parent ended before the line above
    // The key test of the recording reads standard input: the worker's is at its end
    // (start_apart), so the end of input is the key that ends a recording once the whole file
    // has been heard.
    // Each take allocates and frees the same few hundred kilobytes: kept, not given back to the
    // system at each free, they are not faulted in again for every take.
    ::mallopt(M_TRIM_THRESHOLD, worker_heap_kept);
    ::mallopt(M_MMAP_THRESHOLD, worker_heap_kept);
    Indices indices(fd);
    for (;;) {
        std::uint64_t index = 0;
        if (!indices.next(index)) ::_exit(0);
        itimerval limit{};
        limit.it_value.tv_sec = static_cast<time_t>(cpu_limit_s);
        ::setitimer(ITIMER_PROF, &limit, nullptr);
        const ANALYSIS a = hear(static_cast<std::size_t>(index));
        limit.it_value.tv_sec = 0;
        ::setitimer(ITIMER_PROF, &limit, nullptr);
        const std::string bytes = encode(static_cast<std::size_t>(index), a);
        if (!platform::send_all(fd, bytes.data(), bytes.size())) ::_exit(1);
    }
}

// The takes a worker is given ahead of the one it hears, so that it never waits for the next.
constexpr std::size_t takes_ahead = 3;

struct WORKER {
    pid_t pid = -1;
    int fd = -1;
    std::size_t slot = 0;           // in live
    std::deque<std::size_t> takes;  // sent and not yet heard, in order: the first it hears now
    bool ending = false;            // told there is nothing more
    std::string bytes;
};

std::string signal_reason(int status, unsigned cpu_limit_s) {
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGPROF)
        return "its analysis took more than " + std::to_string(cpu_limit_s) +
               " s of processor time";
    if (WIFSIGNALED(status))
        return std::string("its analysis failed (") + strsignal(WTERMSIG(status)) + ")";
    return "its analysis failed";
}

class Pool {
  public:
    Pool(std::size_t count, unsigned cpu_limit_s, const HEAR& hear, const DONE& done)
        : cpu_limit_s_(cpu_limit_s), hear_(hear), done_(done), tried_(count, 0) {
        for (std::size_t i = 0; i < count; ++i) queue_.push_back(i);
    }

    UNHEARD run(std::size_t jobs) {
        while (workers_.size() < jobs && start_worker()) {
        }
        for (;;) {
            if (workers_.empty() && !queue_.empty() && !start_worker_patiently()) break;
            if (workers_.empty()) break;
            for (WORKER& w : workers_) give_work(w);
            std::vector<pollfd> fds(workers_.size());
            for (std::size_t i = 0; i < workers_.size(); ++i) fds[i] = {workers_[i].fd, POLLIN, 0};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (std::size_t w = workers_.size(); w-- > 0;)
                if (fds[w].revents != 0 && !read_from(workers_[w])) end_worker(w);
        }
        for (std::size_t w = workers_.size(); w-- > 0;) end_worker(w);
        UNHEARD unheard;
        if (!queue_.empty()) {
            unheard.takes = queue_.size();
            unheard.reason = "cannot start a worker: " + start_error_;
            for (const std::size_t i : queue_)
                done_(i, failed("cannot start its analysis: " + start_error_));
        }
        return unheard;
    }

  private:
    bool start_worker() {
        std::size_t slot = 0;
        while (slot < most_workers && live[slot].load() != 0) ++slot;
        if (slot == most_workers) return false;
        // No stop signal is handled between the fork and the worker's slot being filled.
        sigset_t stops, before;
        sigemptyset(&stops);
        for (const int s : stop_signals) sigaddset(&stops, s);
        ::sigprocmask(SIG_BLOCK, &stops, &before);
        const pid_t parent = ::getpid();
        platform::APART child;
        const bool started = platform::start_apart(
            [&](int fd) -> int {
                for (const int s : stop_signals) ::signal(s, SIG_DFL);
                ::sigprocmask(SIG_SETMASK, &before, nullptr);
                for (const WORKER& other : workers_) ::close(other.fd);
                run_worker(fd, parent, cpu_limit_s_, hear_);
            },
            child, start_error_);
        if (started) live[slot].store(child.pid);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (!started) return false;
        workers_.push_back({child.pid, child.fd, slot, {}, false, {}});
        return true;
    }

    // With no worker left: tries to start one for a while (the processes of this user may end).
    bool start_worker_patiently() {
        for (int wait_ms = 10; wait_ms <= 640; wait_ms *= 2) {
            if (start_worker()) return true;
            ::usleep(static_cast<useconds_t>(wait_ms) * 1000);
        }
        return start_worker();
    }

    // Gives the worker takes until it has 1 + takes_ahead, all in one send.
    void give_work(WORKER& w) {
        if (w.ending) return;
        std::uint64_t indices[1 + takes_ahead];
        std::size_t n = 0;
        while (w.takes.size() < 1 + takes_ahead && !queue_.empty()) {
            w.takes.push_back(queue_.front());
            indices[n++] = queue_.front();
            queue_.pop_front();
        }
        // A worker gone is found at its socket's end.
        if (n > 0) platform::send_all(w.fd, indices, n * sizeof indices[0]);
        if (w.takes.empty() && queue_.empty()) {
            // Nothing left for it: it ends at the end of its socket.
            ::shutdown(w.fd, SHUT_WR);
            w.ending = true;
        }
    }

    // Takes the records the worker sent; false at the end of its socket.
    bool read_from(WORKER& w) {
        char chunk[1 << 14];
        const ssize_t n = ::read(w.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) return true;
        if (n <= 0) return false;
        w.bytes.append(chunk, static_cast<std::size_t>(n));
        std::size_t used = 0;
        for (;;) {
            std::uint64_t index = 0;
            ANALYSIS a;
            if (!decode(w.bytes, used, index, a)) break;
            if (!w.takes.empty() && index == w.takes.front()) {
                w.takes.pop_front();
                done_(static_cast<std::size_t>(index), std::move(a));
            }
        }
        w.bytes.erase(0, used);
        give_work(w);
        return true;
    }

    // The worker's socket has ended: it is waited for, and the take it heard, if it had one, heard
    // again by another or reported; the takes it had not come to go back to the queue.
    void end_worker(std::size_t w) {
        WORKER worker = std::move(workers_[w]);
        workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(w));
        ::close(worker.fd);
        const int status = platform::wait_for(worker.pid);
        live[worker.slot].store(0);
        if (worker.takes.empty()) return;
        const std::size_t take = worker.takes.front();
        worker.takes.pop_front();
        queue_.insert(queue_.begin(), worker.takes.begin(), worker.takes.end());
        const bool over_limit = WIFSIGNALED(status) && WTERMSIG(status) == SIGPROF;
        if (!over_limit && tried_[take]++ == 0) {
            queue_.push_front(take);
        } else {
            done_(take, failed(signal_reason(status, cpu_limit_s_)));
        }
        if (!queue_.empty() && !workers_.empty()) start_worker();
    }

    unsigned cpu_limit_s_;
    const HEAR& hear_;
    const DONE& done_;
    std::vector<std::uint8_t> tried_;  // the workers that died hearing each take
    std::deque<std::size_t> queue_;    // the takes no worker has
    std::vector<WORKER> workers_;
    std::string start_error_;
};

}  // namespace

UNHEARD run_workers(std::size_t count, int jobs, unsigned cpu_limit_s, const HEAR& hear,
                    const DONE& done) {
    if (count == 0) return {};
    const std::size_t most =
        std::min({static_cast<std::size_t>(std::max(jobs, 1)), count, most_workers});
    Pool pool(count, cpu_limit_s, hear, done);
    return pool.run(most);
}

void analyse_takes(const std::vector<std::string>& paths, bool whole, HearingPlan& plan,
                   const DONE& done) {
    const std::uint64_t longest_us = plan.longest_us;
    const bool keep = plan.keep_samples;
    const UNHEARD u = run_workers(
        paths.size(), plan.jobs, take_cpu_limit_s,
        [&](std::size_t i) { return analyse_here(paths[i], whole, longest_us, keep); }, done);
    plan.unheard.takes += u.takes;
    if (plan.unheard.reason.empty()) plan.unheard.reason = u.reason;
}

void stop_workers_on_signals() {
    struct sigaction action {};
    action.sa_handler = stop_and_end;
    sigemptyset(&action.sa_mask);
    for (const int s : stop_signals) sigaddset(&action.sa_mask, s);
    for (const int s : stop_signals) ::sigaction(s, &action, nullptr);
}

}  // namespace tameval
