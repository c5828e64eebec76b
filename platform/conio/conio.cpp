// The console stand-in: keys, lines and numbers from standard input, text to standard output.
//
// Every key, whether it came from the terminal, a pipe or the graphics window, passes through one
// queue of PC key codes. A terminal's escape sequences are turned into the PC's two codes, 0 and
// the scan code, when they are read; a pipe's bytes are taken as they are.

#include "platform/conio/conio.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "platform/conio/escape_keys.h"
#include "platform/report.h"

namespace {

constexpr int escape_wait_ms = 30;  // a lone Esc is told from a sequence by this pause
constexpr int source_poll_ms = 10;  // how often another key source is pumped while waiting

struct Console {
    bool started = false;
    bool in_tty = false;
    bool out_tty = false;
    bool raw = false;
    termios saved{};
    bool end_of_input = false;
    std::deque<std::uint8_t> keys;
    // On a pipe bioskey hands out at most one key between two ordinary reads.
    int taken_by_bioskey = 0;
    std::function<void()> poll_hook;
    std::function<bool()> key_gate;
    std::function<bool()> key_source;
    std::function<int()> key_source_fd;
    bool polling_keys = false;  // bioskey(1) was asked since the clock last looked
    std::chrono::milliseconds key_look_interval{0};
    std::chrono::steady_clock::time_point last_key_look{};
    std::function<bool(std::string_view, bool)> output_hook;
    std::function<void()> wait_hook;
    std::function<void(conio::Awaiting)> awaiting_hook;
    std::function<void()> clear_hook;
    std::function<void()> resume_hook;
    // On a terminal, what a command printed stays readable after the menu's clear screen: the
    // text written since the clear screen, from the first read after it (the menu's key) on.
    std::string since_clear;
    std::size_t command_from = 0;
    // Before the first clear screen, what start-up printed counts as a command's text.
    bool read_since_clear = true;
    std::string last_command;  // what the command before the clear screen printed
    bool last_command_shown = false;
    char last_written = '\n';
    std::function<void()> long_wait_hook;
    long long long_wait_ms = 0;
};

Console con;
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
    if (seq != nullptr && con.out_tty) write_all(STDOUT_FILENO, seq, std::strlen(seq));
    if (con.raw) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &con.saved);
        con.raw = false;
    }
}

void enter_raw() {
    if (!con.in_tty || con.raw) return;
    termios t = con.saved;
    // No line buffering and no echo; keep signals so Ctrl-C still ends the program.
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // Ctrl-S and Ctrl-Q are keys, not the terminal's stop and start of output (a stop would
    // look like a hang); the saved settings give them back at every way out.
    t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) con.raw = true;
}

void on_fatal_signal(int sig) {
    restore_terminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void on_stop_signal(int) {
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
bool output_failed = false;
int output_errno = 0;  // 0: the failure was not seen here, its reason is unknown
bool output_reported = false;

void note_output(bool written) {
    if (output_failed) return;
    if (!written) {
        output_failed = true;
        output_errno = errno;
    } else if (ferror_unlocked(stdout)) {  // the stream's flag, read without its lock
        output_failed = true;              // a write elsewhere failed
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

void report_output_failure() {
    output_reported = true;
    if (output_errno != 0)
        platform::report("cannot write standard output: %s", std::strerror(output_errno));
    else
        platform::report("cannot write standard output");
}

void at_exit() {
    // The shell's prompt goes on a line of its own.
    if (con.out_tty && con.last_written != '\n') {
        std::fputc('\n', stdout);
        con.last_written = '\n';
    }
    flush_output();
    restore_terminal();
    if (output_failed && !output_reported) {
        report_output_failure();
        std::_Exit(1);
    }
}

[[noreturn]] void finish_at_end_of_input() {
    // The end of input ends the program as its quit key does.
    std::fflush(stdout);
    std::exit(0);
}

// Waits as poll does, at most timeout_ms (-1: as long as it takes), and draws the picture again
// when the program has been continued after a stop. SIGCONT is held everywhere but in the wait
// itself, so a stop that came while the program was busy (drawing the picture, say) is seen
// before it waits, and one during the wait ends the wait.
void resume_if_continued() {
    if (!resumed) return;
    resumed = 0;
    if (con.resume_hook) con.resume_hook();
}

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

// Reads one byte, waiting at most timeout_ms (-1: as long as it takes). Returns -1 when nothing
// came in time; sets end_of_input at the end of the stream.
int read_byte(int timeout_ms) {
    if (con.end_of_input) return -1;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (wait_for_input(&p, 1, timeout_ms) == 0) return -1;
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        con.end_of_input = true;  // end of file, or no usable standard input at all
        return -1;
    }
}

// After an Esc from the terminal: a lone Esc, or the rest of a key's sequence, read until it is
// whole or the terminal pauses.
void read_escape_sequence() {
    std::string bytes;
    while (!conio::escape_complete(bytes)) {
        const int c = read_byte(escape_wait_ms);
        if (c < 0) break;
        bytes.push_back(static_cast<char>(c));
    }
    for (const std::uint8_t code : conio::translate_escape(bytes)) con.keys.push_back(code);
}

// Moves what standard input has into the key queue, waiting at most timeout_ms for the first
// byte. Returns whether anything was queued.
bool take_input(int timeout_ms) {
    const int byte = read_byte(timeout_ms);
    if (byte < 0) return false;
    if (con.in_tty && byte == 27)
        read_escape_sequence();
    else
        con.keys.push_back(static_cast<std::uint8_t>(byte));
    // Take whatever else is already there, without waiting.
    while (con.in_tty) {
        const int more = read_byte(0);
        if (more < 0) break;
        if (more == 27)
            read_escape_sequence();
        else
            con.keys.push_back(static_cast<std::uint8_t>(more));
    }
    return true;
}

// Waits until the queue holds a key; false at the end of input.
bool wait_for_key() {
    // The long-wait hook runs once a wait has lasted its time with nothing typed.
    auto long_wait_start = std::chrono::steady_clock::now();
    bool long_wait_due = static_cast<bool>(con.long_wait_hook);
    auto wait_ms = [&](int otherwise) {
        if (!long_wait_due) return otherwise;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - long_wait_start)
                                .count();
        if (waited >= con.long_wait_ms) {
            long_wait_due = false;
            con.long_wait_hook();
            return otherwise;
        }
        const int left = static_cast<int>(con.long_wait_ms - waited);
        return otherwise < 0 ? left : std::min(otherwise, left);
    };
    while (con.keys.empty()) {
        if (con.end_of_input) return false;
        if (con.key_source && con.key_source()) {
            if (!con.keys.empty()) break;
            // Wait on the window's connection too, where it has one; otherwise look at the
            // window again every few milliseconds.
            const int window_fd = con.key_source_fd ? con.key_source_fd() : -1;
            if (window_fd < 0) {
                take_input(wait_ms(source_poll_ms));
                continue;
            }
            pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {window_fd, POLLIN, 0}};
            if (wait_for_input(p, 2, wait_ms(-1)) > 0 && (p[0].revents != 0)) take_input(0);
        } else {
            take_input(wait_ms(-1));
        }
    }
    return true;
}

// Text that went to a terminal, for the lines a command leaves behind.
void remember_output(std::string_view text) {
    if (!con.out_tty || text.empty()) return;
    con.since_clear.append(text.data(), text.size());
    con.last_written = text.back();
}

// The last lines of what the previous command printed, dimmed, under the prompt; the cursor
// stays at the prompt. The next key wipes them.
void show_last_command() {
    // As many lines as fit under the prompt (a blank one first) without scrolling the menu away,
    // at most six.
    winsize ws{};
    const int rows = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 ? ws.ws_row : 24;
    const int used =
        1 + static_cast<int>(std::count(con.since_clear.begin(), con.since_clear.end(), '\n'));
    const int most_lines = std::min(6, rows - used - 1);
    if (most_lines <= 0) {
        // No room under it: the last line goes beside the prompt.
        std::string text = con.last_command;
        con.last_command.clear();
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        const std::size_t nl = text.rfind('\n');
        if (nl != std::string::npos) text.erase(0, nl + 1);
        if (text.empty()) return;
        const std::string shown =
            "\x1b"
            "7   \x1b[2m" +
            text +
            "\x1b[0m\x1b"
            "8";
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        std::fflush(stdout);
        con.last_command_shown = true;
        return;
    }
    std::string text = con.last_command;
    con.last_command.clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return;
    std::size_t from = text.size();
    for (int lines = 0; lines < most_lines && from != 0; ++lines) {
        const std::size_t nl = text.rfind('\n', from - 1);
        from = nl == std::string::npos ? 0 : nl;
    }
    if (text[from] == '\n') ++from;
    std::string shown =
        "\x1b"
        "7\r\n\n\x1b[2m";
    for (char c : text.substr(from)) {
        if (c == '\n')
            shown += "\x1b[K\r\n";
        else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
            shown += c;
    }
    shown +=
        "\x1b[0m\x1b"
        "8";
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
    con.last_command_shown = true;
}

// A key came: the lines under the prompt go.
void wipe_last_command() {
    if (!con.last_command_shown) return;
    con.last_command_shown = false;
    std::fputs("\x1b[J", stdout);
    std::fflush(stdout);
}

void before_ordinary_read() {
    if (con.out_tty && !con.read_since_clear) {
        con.read_since_clear = true;
        con.command_from = con.since_clear.size();
        show_last_command();
    }
    flush_output();
    if (con.wait_hook) con.wait_hook();
    flush_output();
    if (output_failed) {
        // Nobody sees what the program asks: it ends here, as it would at the end of input.
        report_output_failure();
        std::exit(1);
    }
    con.taken_by_bioskey = 0;
}

// Tells the awaiting hook what a read waits for, and that it has it when the read is over.
class AwaitingScope {
  public:
    explicit AwaitingScope(conio::Awaiting what) {
        if (con.awaiting_hook) con.awaiting_hook(what);
    }
    ~AwaitingScope() {
        if (con.awaiting_hook) con.awaiting_hook(conio::Awaiting::nothing);
    }
    AwaitingScope(const AwaitingScope&) = delete;
    AwaitingScope& operator=(const AwaitingScope&) = delete;
};

void echo(std::string_view text) {
    bool to_stdout = con.in_tty;
    if (con.output_hook) to_stdout = con.output_hook(text, true) && to_stdout;
    if (to_stdout) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        remember_output(text);
    }
}

}  // namespace

void clrscr() {
    if (con.clear_hook) con.clear_hook();
    if (!con.out_tty) return;
    wipe_last_command();
    con.last_command =
        con.read_since_clear ? con.since_clear.substr(con.command_from) : std::string();
    con.since_clear.clear();
    con.read_since_clear = false;
    // The screen only: what scrolled off it stays in the terminal's scrollback.
    std::fputs("\x1b[H\x1b[2J", stdout);
}

int getch() {
    before_ordinary_read();
    {
        const AwaitingScope awaiting(conio::Awaiting::key);
        if (!wait_for_key()) finish_at_end_of_input();
    }
    wipe_last_command();
    const int code = con.keys.front();
    con.keys.pop_front();
    return code;
}

namespace {

// Whether a key test that finds no key queued looks for new ones now (set_key_look_interval).
bool key_look_due() {
    if (con.key_look_interval.count() == 0) return true;
    return std::chrono::steady_clock::now() - con.last_key_look >= con.key_look_interval;
}

}  // namespace

int bioskey(int cmd) {
    if (con.poll_hook) con.poll_hook();
    flush_output();
    if (cmd == 1) {
        if (con.key_gate && !con.key_gate()) {
            // Keys typed at a terminal while the gate holds them would never reach the key
            // test: they are discarded, as every key typed during a recording is. A pipe's
            // bytes stay for the reads that follow.
            if (con.in_tty) {
                while (take_input(0)) {
                }
                con.keys.clear();
            }
            return 0;
        }
        con.polling_keys = true;
        if (!con.in_tty && con.taken_by_bioskey > 0) return 0;
        if (con.keys.empty() && key_look_due()) {
            con.last_key_look = std::chrono::steady_clock::now();
            if (con.key_source) con.key_source();
            if (con.keys.empty()) take_input(0);
        }
        if (!con.keys.empty()) {
            const int code = con.keys.front();
            if (code != 0) return code;
            return con.keys.size() > 1 && con.keys[1] != 0 ? con.keys[1] << 8 : 0x0100;
        }
        // The end of input counts as one more key, seen once.
        return con.end_of_input && con.taken_by_bioskey == 0 ? 0x011B : 0;
    }
    ++con.taken_by_bioskey;
    if (!wait_for_key()) return 0x011B;
    const int code = con.keys.front();
    con.keys.pop_front();
    if (code != 0) return code;
    int scan = 0;
    if (!con.keys.empty()) {
        scan = con.keys.front();
        con.keys.pop_front();
    }
    return scan << 8;
}

int con_printf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return n;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(again);
        conio::put_text(std::string_view(small, static_cast<std::size_t>(n)));
        return n;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, again);
    va_end(again);
    big.resize(static_cast<std::size_t>(n));
    conio::put_text(big);
    return n;
}

std::string read_line() {
    before_ordinary_read();
    const AwaitingScope awaiting(conio::Awaiting::line);
    std::string text;
    for (;;) {
        if (!wait_for_key()) {
            // The end of input in the middle of a line ends that line; at its start it ends
            // the program.
            if (text.empty()) finish_at_end_of_input();
            return text;
        }
        const std::uint8_t c = con.keys.front();
        con.keys.pop_front();
        if (c == '\n' || c == '\r') {
            if (c == '\r' && !con.in_tty) {
                // A CR LF line end from a pipe is one line end.
                if (con.keys.empty()) take_input(0);
                if (!con.keys.empty() && con.keys.front() == '\n') con.keys.pop_front();
            }
            echo("\n");
            return text;
        }
        if (c == 0 && !con.in_tty) {
            // A zero byte from a pipe stays in the line, unechoed: taking it out would make
            // "val\0id.voc" the name of another file.
            text.push_back('\0');
            continue;
        }
        if (c == 0) {
            // A function or cursor key: its second code goes with it; neither is text.
            if (!con.keys.empty()) con.keys.pop_front();
            continue;
        }
        if (c == 0x7F || c == 0x08) {
            if (text.empty()) continue;
            // Remove one character, with the continuation bytes of a UTF-8 character.
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
                text.pop_back();
            if (!text.empty()) text.pop_back();
            echo("\b \b");
            continue;
        }
        if (c < 0x20 && c != '\t') continue;
        text.push_back(static_cast<char>(c));
        echo(std::string_view(reinterpret_cast<const char*>(&c), 1));
    }
}

int scan_numbers(long long* values, int count) {
    return conio::match_numbers(read_line(), values, count);
}

int conio::match_numbers(const std::string& text, long long* values, int count) {
    const char* p = text.c_str();
    int matched = 0;
    for (int n = 0; n < count; ++n) {
        if (n > 0) {
            if (*p != ',') break;
            ++p;
        }
        while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f') ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        if (*p < '0' || *p > '9') break;
        unsigned long long magnitude = 0;
        bool huge = false;
        for (; *p >= '0' && *p <= '9'; ++p) {
            const unsigned digit = static_cast<unsigned>(*p - '0');
            if (magnitude > (9223372036854775807ull - digit) / 10ull)
                huge = true;
            else
                magnitude = magnitude * 10ull + digit;
        }
        if (huge) magnitude = 9223372036854775807ull;
        values[n] =
            negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
        matched = n + 1;
    }
    return matched;
}

namespace conio {

// A standard descriptor the program was started without is held by /dev/null, opened so that it
// behaves as the closed one did (input that cannot be read, output that cannot be written):
// otherwise the next descriptor a library opens (a sound server's socket or pipe) would take its
// number, and the keys would be read from it, or the output written into it.
static void hold_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

void start() {
    if (con.started) return;
    con.started = true;
    hold_standard_descriptors();
    con.in_tty = ::isatty(STDIN_FILENO) == 1;
    con.out_tty = ::isatty(STDOUT_FILENO) == 1;
    if (con.in_tty && ::tcgetattr(STDIN_FILENO, &con.saved) != 0) con.in_tty = false;
    std::atexit(at_exit);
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
    if (con.in_tty) {
        ::signal(SIGTSTP, on_stop_signal);
        ::signal(SIGCONT, on_continue_signal);
    }
    enter_raw();
}

bool output_is_terminal() {
    return con.out_tty;
}

void put_text(std::string_view text) {
    bool to_stdout = true;
    if (con.output_hook) to_stdout = con.output_hook(text, false);
    if (to_stdout) {
        note_output(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
        remember_output(text);
    } else if (con.out_tty) {
        // Text drawn only on the picture (on the terminal's alternate screen) is shown again
        // under the menu after it, with the rest of the command's text.
        con.since_clear.append(text.data(), text.size());
    }
}

void note_message(std::string_view line) {
    if (!con.out_tty || line.empty() || ::isatty(STDERR_FILENO) != 1) return;
    // Standard output's text may still wait in its buffer: the message goes after it.
    std::fflush(stdout);
    con.since_clear.append(line.data(), line.size());
}

void set_poll_hook(std::function<void()> hook) {
    con.poll_hook = std::move(hook);
}
void set_key_gate(std::function<bool()> gate) {
    con.key_gate = std::move(gate);
}
void set_key_source(std::function<bool()> pump, std::function<int()> event_fd) {
    con.key_source = std::move(pump);
    con.key_source_fd = std::move(event_fd);
}
int key_wakeup_fds(int* fds, int max) {
    if (!con.polling_keys) return 0;
    con.polling_keys = false;
    // A key that came meanwhile waits for the next look; waking for it would only spin.
    if (!key_look_due()) return 0;
    int n = 0;
    if (n < max && con.in_tty && !con.end_of_input && con.keys.empty()) fds[n++] = STDIN_FILENO;
    const int window_fd = con.key_source_fd ? con.key_source_fd() : -1;
    if (n < max && window_fd >= 0) fds[n++] = window_fd;
    return n;
}
void set_key_look_interval(int interval_ms) {
    con.key_look_interval = std::chrono::milliseconds(std::max(0, interval_ms));
}
void push_key(std::uint8_t code) {
    con.keys.push_back(code);
}
void set_output_hook(std::function<bool(std::string_view, bool)> hook) {
    con.output_hook = std::move(hook);
}
void set_wait_hook(std::function<void()> hook) {
    con.wait_hook = std::move(hook);
}
void set_awaiting_hook(std::function<void(Awaiting)> hook) {
    con.awaiting_hook = std::move(hook);
}
void set_clear_hook(std::function<void()> hook) {
    con.clear_hook = std::move(hook);
}
void set_resume_hook(std::function<void()> hook) {
    con.resume_hook = std::move(hook);
}
void set_long_wait_hook(int after_ms, std::function<void()> hook) {
    con.long_wait_ms = after_ms;
    con.long_wait_hook = std::move(hook);
}
void set_restore_sequence(const char* sequence) {
    restore_sequence = sequence;
}
void reset_keys() {
    con.keys.clear();
    con.end_of_input = false;
    con.taken_by_bioskey = 0;
    con.polling_keys = false;
}

}  // namespace conio
