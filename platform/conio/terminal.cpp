// The terminal: raw mode, the signal handlers that restore it, the wait for input, and the
// failure of standard output.

#include "platform/conio/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>

#include "platform/conio/conio.h"
#include "platform/report.h"

namespace {

bool in_tty = false;
bool out_tty = false;
bool raw = false;
termios saved{};
std::function<void()> resume_hook;
const char* volatile restore_sequence = nullptr;

// Writes a whole buffer to a descriptor; safe in a signal handler.
void write_all(int fd, const char* text, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, text, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += done;
        n -= static_cast<std::size_t>(done);
    }
}

// Async-signal-safe part of restoring the terminal.
void restore_terminal() {
    const char* seq = restore_sequence;
    if (seq != nullptr && out_tty) write_all(STDOUT_FILENO, seq, std::strlen(seq));
    if (raw) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        raw = false;
    }
}

void enter_raw() {
    if (!in_tty || raw) return;
    termios t = saved;
    // No line buffering and no echo; keep signals so Ctrl-C still ends the program.
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // Ctrl-S and Ctrl-Q are keys, not the terminal's stop and start of output (a stop would
    // look like a hang); the saved settings give them back at every way out.
    t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) raw = true;
}

void on_fatal_signal(int sig) {
    restore_terminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// How many times a stop has given the terminal back (the alternate screen left with it).
volatile sig_atomic_t stops = 0;

void on_stop_signal(int) {
    stops = stops + 1;
    restore_terminal();
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
}

// Set when the program continues after a stop: the next wait for input draws the picture again.
volatile sig_atomic_t resumed = 0;

// The signals of a program that dies of a fault (an uncaught exception ends in abort): the
// terminal is given back first, then the signal goes to the action that was there before (the
// default, or a sanitizer's report).
constexpr int fault_signals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE};
struct sigaction before_fault[std::size(fault_signals)];

void on_fault_signal(int sig) {
    restore_terminal();
    for (std::size_t i = 0; i < std::size(fault_signals); ++i) {
        if (fault_signals[i] == sig) ::sigaction(sig, &before_fault[i], nullptr);
    }
    ::raise(sig);
}

void on_continue_signal(int) {
    resumed = 1;
    ::signal(SIGTSTP, on_stop_signal);
    enter_raw();
}

// Standard output that cannot be written (a full disk, a pipe with no reader: SIGPIPE is
// ignored, so a write there fails with EPIPE) ends the program with one line and status 1, as a
// shell tool ends: at its next wait for input, or at its exit. stdio drops what it could not
// write and keeps only a flag, so the reason is kept from the first failure seen.
bool write_failed = false;
int write_errno = 0;  // 0: the failure was not seen here, its reason is unknown
bool failure_reported = false;

// The picture is drawn again when the program has been continued after a stop.
void resume_if_continued() {
    if (!resumed) return;
    resumed = 0;
    if (resume_hook) resume_hook();
}

// A standard descriptor the program was started without is held by /dev/null, opened so that it
// behaves as the closed one did (input that cannot be read, output that cannot be written):
// otherwise the next descriptor a library opens (a sound server's socket or pipe) would take its
// number, and the keys would be read from it, or the output written into it.
void hold_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

}  // namespace

namespace conio::terminal {

void note_output(bool written) {
    if (write_failed) return;
    if (!written) {
        write_failed = true;
        write_errno = errno;
    } else if (ferror_unlocked(stdout)) {  // the stream's flag, read without its lock
        write_failed = true;               // a write elsewhere failed
    }
}

void flush_output() {
    // The key test of a recording asks here at every turn of its loop: with nothing waiting in
    // the buffer there is nothing to write, and no lock of the stream to take for it.
    if (__fpending(stdout) == 0) {
        note_output(true);
        return;
    }
    note_output(std::fflush(stdout) == 0);
}

bool output_failed() {
    return write_failed;
}

void report_output_failure() {
    failure_reported = true;
    if (write_errno != 0)
        platform::report("cannot write standard output: %s", std::strerror(write_errno));
    else
        platform::report("cannot write standard output");
}

void finish() {
    flush_output();
    restore_terminal();
    if (write_failed && !failure_reported) {
        report_output_failure();
        std::_Exit(1);
    }
}

// SIGCONT is held everywhere but in the wait itself, so a stop that came while the program was
// busy (drawing the picture, say) is seen before it waits, and one during the wait ends the wait.
int wait_for_input(pollfd* fds, nfds_t count, int timeout_ms) {
    if (timeout_ms == 0) {  // a look without a wait, as the key test of a recording takes
        resume_if_continued();
        int ready = 0;
        while ((ready = ::poll(fds, count, 0)) < 0 && errno == EINTR) {
        }
        return ready;
    }
    sigset_t held, before;
    sigemptyset(&held);
    sigaddset(&held, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &held, &before);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int ready = 0;
    for (;;) {
        if (resumed) {
            ::sigprocmask(SIG_SETMASK, &before, nullptr);
            resume_if_continued();
            ::sigprocmask(SIG_BLOCK, &held, nullptr);
        }
        timespec left{};
        if (timeout_ms >= 0) {
            const auto ns =
                std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              end - std::chrono::steady_clock::now())
                                              .count());
            left.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            left.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        }
        ready = ::ppoll(fds, count, timeout_ms >= 0 ? &left : nullptr, &before);
        if (ready < 0 && errno == EINTR) continue;
        break;
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return ready;
}

void start() {
    hold_standard_descriptors();
    in_tty = ::isatty(STDIN_FILENO) == 1;
    out_tty = ::isatty(STDOUT_FILENO) == 1;
    if (in_tty && ::tcgetattr(STDIN_FILENO, &saved) != 0) in_tty = false;
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write (see note_output)
    // A write beyond the file-size limit (ulimit -f) fails with EFBIG, as on a full disk: the
    // save says so in its one line and the session goes on.
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction fault {};
    fault.sa_handler = on_fault_signal;
    sigemptyset(&fault.sa_mask);
    for (std::size_t i = 0; i < std::size(fault_signals); ++i)
        ::sigaction(fault_signals[i], &fault, &before_fault[i]);
    if (in_tty) {
        ::signal(SIGTSTP, on_stop_signal);
        ::signal(SIGCONT, on_continue_signal);
    }
    enter_raw();
}

bool input_is_tty() {
    return in_tty;
}

bool output_is_tty() {
    return out_tty;
}

}  // namespace conio::terminal

int conio::stop_count() {
    return stops;
}

void conio::set_resume_hook(std::function<void()> hook) {
    resume_hook = std::move(hook);
}

void conio::set_restore_sequence(const char* sequence) {
    restore_sequence = sequence;
}
