// The console stand-in: keys, lines and numbers from standard input, text to standard output,
// and the hooks through which the rest of the platform joins in. The terminal under it (raw
// mode, signals, restore) is terminal.cpp.
//
// Every key, whether it came from the terminal, a pipe or the graphics window, passes through one
// queue of PC key codes. A terminal's escape sequences are turned into the PC's two codes, 0 and
// the scan code, when they are read; a pipe's bytes are taken as they are.

#include "platform/conio/conio.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/conio/escape_keys.h"
#include "platform/conio/terminal.h"

namespace {

namespace terminal = conio::terminal;

constexpr int escape_wait_ms = 30;  // a lone Esc is told from a sequence by this pause
constexpr int source_poll_ms = 10;  // how often another key source is pumped while waiting

// The keys: those queued, and what the reads have seen of standard input.
struct Keys {
    std::deque<std::uint8_t> queue;
    bool end_of_input = false;
    // On a pipe bioskey hands out at most one key between two ordinary reads.
    int taken_by_bioskey = 0;
    bool polling = false;  // bioskey(1) was asked since the clock last looked
    std::chrono::milliseconds look_interval{0};
    std::chrono::steady_clock::time_point last_look{};
};

// What the rest of the platform set (conio.h says what each is for).
struct Hooks {
    std::function<void()> poll;
    std::function<bool()> key_gate;
    std::function<bool()> key_source;
    std::function<int()> key_source_fd;
    std::function<bool(std::string_view, bool)> output;
    std::function<void()> wait;
    std::function<void(conio::Awaiting)> awaiting;
    std::function<void()> clear;
    std::function<void()> long_wait;
    long long long_wait_ms = 0;
};

// On a terminal, what a command printed stays readable after the menu's clear screen: the text
// written since the clear screen, from the first read after it (the menu's key) on.
struct CommandText {
    std::string since_clear;
    std::size_t command_from = 0;
    // Before the first clear screen, what start-up printed counts as a command's text.
    bool read_since_clear = true;
    std::string last_command;  // what the command before the clear screen printed
    bool last_command_shown = false;
    char last_written = '\n';
};

Keys keys;
Hooks hooks;
CommandText printed;

void at_exit() {
    // The shell's prompt goes on a line of its own.
    if (terminal::output_is_tty() && printed.last_written != '\n') {
        std::fputc('\n', stdout);
        printed.last_written = '\n';
    }
    terminal::finish();
}

[[noreturn]] void finish_at_end_of_input() {
    // The end of input ends the program as its quit key does.
    std::fflush(stdout);
    std::exit(0);
}

// Reads one byte, waiting at most timeout_ms (-1: as long as it takes). Returns -1 when nothing
// came in time; sets end_of_input at the end of the stream.
int read_byte(int timeout_ms) {
    if (keys.end_of_input) return -1;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (terminal::wait_for_input(&p, 1, timeout_ms) == 0) return -1;
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        keys.end_of_input = true;  // end of file, or no usable standard input at all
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
    for (const std::uint8_t code : conio::translate_escape(bytes)) keys.queue.push_back(code);
}

// Moves what standard input has into the key queue, waiting at most timeout_ms for the first
// byte. Returns whether anything was queued.
bool take_input(int timeout_ms) {
    const int byte = read_byte(timeout_ms);
    if (byte < 0) return false;
    if (terminal::input_is_tty() && byte == 27)
        read_escape_sequence();
    else
        keys.queue.push_back(static_cast<std::uint8_t>(byte));
    // Take whatever else is already there, without waiting.
    while (terminal::input_is_tty()) {
        const int more = read_byte(0);
        if (more < 0) break;
        if (more == 27)
            read_escape_sequence();
        else
            keys.queue.push_back(static_cast<std::uint8_t>(more));
    }
    return true;
}

// Waits until the queue holds a key; false at the end of input.
bool wait_for_key() {
    // The long-wait hook runs once a wait has lasted its time with nothing typed.
    auto long_wait_start = std::chrono::steady_clock::now();
    bool long_wait_due = static_cast<bool>(hooks.long_wait);
    auto wait_ms = [&](int otherwise) {
        if (!long_wait_due) return otherwise;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - long_wait_start)
                                .count();
        if (waited >= hooks.long_wait_ms) {
            long_wait_due = false;
            hooks.long_wait();
            return otherwise;
        }
        const int left = static_cast<int>(hooks.long_wait_ms - waited);
        return otherwise < 0 ? left : std::min(otherwise, left);
    };
    while (keys.queue.empty()) {
        if (keys.end_of_input) return false;
        if (hooks.key_source && hooks.key_source()) {
            if (!keys.queue.empty()) break;
            // Wait on the window's connection too, where it has one; otherwise look at the
            // window again every few milliseconds.
            const int window_fd = hooks.key_source_fd ? hooks.key_source_fd() : -1;
            if (window_fd < 0) {
                take_input(wait_ms(source_poll_ms));
                continue;
            }
            pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {window_fd, POLLIN, 0}};
            if (terminal::wait_for_input(p, 2, wait_ms(-1)) > 0 && (p[0].revents != 0))
                take_input(0);
        } else {
            take_input(wait_ms(-1));
        }
    }
    return true;
}

// Text that went to a terminal, for the lines a command leaves behind.
void remember_output(std::string_view text) {
    if (!terminal::output_is_tty() || text.empty()) return;
    printed.since_clear.append(text.data(), text.size());
    printed.last_written = text.back();
}

// The last lines of what the previous command printed, dimmed, under the prompt; the cursor
// stays at the prompt. The next key wipes them.
void show_last_command() {
    // As many lines as fit under the prompt (a blank one first) without scrolling the menu away,
    // at most six.
    winsize ws{};
    const int rows = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 ? ws.ws_row : 24;
    const int used = 1 + static_cast<int>(std::count(printed.since_clear.begin(),
                                                     printed.since_clear.end(), '\n'));
    const int most_lines = std::min(6, rows - used - 1);
    if (most_lines <= 0) {
        // No room under it: the last line goes beside the prompt.
        std::string text = printed.last_command;
        printed.last_command.clear();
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
        printed.last_command_shown = true;
        return;
    }
    std::string text = printed.last_command;
    printed.last_command.clear();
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
    printed.last_command_shown = true;
}

// A key came: the lines under the prompt go.
void wipe_last_command() {
    if (!printed.last_command_shown) return;
    printed.last_command_shown = false;
    std::fputs("\x1b[J", stdout);
    std::fflush(stdout);
}

void before_ordinary_read() {
    if (terminal::output_is_tty() && !printed.read_since_clear) {
        printed.read_since_clear = true;
        printed.command_from = printed.since_clear.size();
        show_last_command();
    }
    terminal::flush_output();
    if (hooks.wait) hooks.wait();
    terminal::flush_output();
    if (terminal::output_failed()) {
        // Nobody sees what the program asks: it ends here, as it would at the end of input.
        terminal::report_output_failure();
        std::exit(1);
    }
    keys.taken_by_bioskey = 0;
}

// Tells the awaiting hook what a read waits for, and that it has it when the read is over.
class AwaitingScope {
  public:
    explicit AwaitingScope(conio::Awaiting what) {
        if (hooks.awaiting) hooks.awaiting(what);
    }
    ~AwaitingScope() {
        if (hooks.awaiting) hooks.awaiting(conio::Awaiting::nothing);
    }
    AwaitingScope(const AwaitingScope&) = delete;
    AwaitingScope& operator=(const AwaitingScope&) = delete;
};

void echo(std::string_view text) {
    bool to_stdout = terminal::input_is_tty();
    if (hooks.output) to_stdout = hooks.output(text, true) && to_stdout;
    if (to_stdout) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        remember_output(text);
    }
}

}  // namespace

void clrscr() {
    if (hooks.clear) hooks.clear();
    if (!terminal::output_is_tty()) return;
    wipe_last_command();
    printed.last_command =
        printed.read_since_clear ? printed.since_clear.substr(printed.command_from) : std::string();
    printed.since_clear.clear();
    printed.read_since_clear = false;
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
    const int code = keys.queue.front();
    keys.queue.pop_front();
    return code;
}

namespace {

// Whether a key test that finds no key queued looks for new ones now (set_key_look_interval).
bool key_look_due() {
    if (keys.look_interval.count() == 0) return true;
    return std::chrono::steady_clock::now() - keys.last_look >= keys.look_interval;
}

}  // namespace

int bioskey(int cmd) {
    if (hooks.poll) hooks.poll();
    terminal::flush_output();
    if (cmd == 1) {
        if (hooks.key_gate && !hooks.key_gate()) {
            // Keys typed at a terminal while the gate holds them would never reach the key
            // test: they are discarded, as every key typed during a recording is. A pipe's
            // bytes stay for the reads that follow.
            if (terminal::input_is_tty()) {
                while (take_input(0)) {
                }
                keys.queue.clear();
            }
            return 0;
        }
        keys.polling = true;
        if (!terminal::input_is_tty() && keys.taken_by_bioskey > 0) return 0;
        if (keys.queue.empty() && key_look_due()) {
            keys.last_look = std::chrono::steady_clock::now();
            if (hooks.key_source) hooks.key_source();
            if (keys.queue.empty()) take_input(0);
        }
        if (!keys.queue.empty()) {
            const int code = keys.queue.front();
            if (code != 0) return code;
            return keys.queue.size() > 1 && keys.queue[1] != 0 ? keys.queue[1] << 8 : 0x0100;
        }
        // The end of input counts as one more key, seen once.
        return keys.end_of_input && keys.taken_by_bioskey == 0 ? 0x011B : 0;
    }
    ++keys.taken_by_bioskey;
    if (!wait_for_key()) return 0x011B;
    const int code = keys.queue.front();
    keys.queue.pop_front();
    if (code != 0) return code;
    int scan = 0;
    if (!keys.queue.empty()) {
        scan = keys.queue.front();
        keys.queue.pop_front();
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
        const std::uint8_t c = keys.queue.front();
        keys.queue.pop_front();
        if (c == '\n' || c == '\r') {
            if (c == '\r' && !terminal::input_is_tty()) {
                // A CR LF line end from a pipe is one line end.
                if (keys.queue.empty()) take_input(0);
                if (!keys.queue.empty() && keys.queue.front() == '\n') keys.queue.pop_front();
            }
            echo("\n");
            return text;
        }
        if (c == 0 && !terminal::input_is_tty()) {
            // A zero byte from a pipe stays in the line, unechoed: taking it out would make
            // "val\0id.voc" the name of another file.
            text.push_back('\0');
            continue;
        }
        if (c == 0) {
            // A function or cursor key: its second code goes with it; neither is text.
            if (!keys.queue.empty()) keys.queue.pop_front();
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

void start() {
    static bool started = false;
    if (started) return;
    started = true;
    terminal::start();
    std::atexit(at_exit);
}

bool output_is_terminal() {
    return terminal::output_is_tty();
}

void put_text(std::string_view text) {
    bool to_stdout = true;
    if (hooks.output) to_stdout = hooks.output(text, false);
    if (to_stdout) {
        terminal::note_output(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
        remember_output(text);
    } else if (terminal::output_is_tty()) {
        // Text drawn only on the picture (on the terminal's alternate screen) is shown again
        // under the menu after it, with the rest of the command's text.
        printed.since_clear.append(text.data(), text.size());
    }
}

void note_message(std::string_view line) {
    if (!terminal::output_is_tty() || line.empty() || ::isatty(STDERR_FILENO) != 1) return;
    // Standard output's text may still wait in its buffer: the message goes after it.
    std::fflush(stdout);
    printed.since_clear.append(line.data(), line.size());
}

void set_poll_hook(std::function<void()> hook) {
    hooks.poll = std::move(hook);
}
void set_key_gate(std::function<bool()> gate) {
    hooks.key_gate = std::move(gate);
}
void set_key_source(std::function<bool()> pump, std::function<int()> event_fd) {
    hooks.key_source = std::move(pump);
    hooks.key_source_fd = std::move(event_fd);
}
namespace {

// Whether standard input is a pipe or a socket: readable only once a byte or its end has come,
// so the clock may wait on it (a regular file is always readable).
bool input_is_stream() {
    static const bool stream = [] {
        struct stat st;
        return ::fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    }();
    return stream;
}

}  // namespace

int key_wakeup_fds(int* fds, int max) {
    if (!keys.polling) return 0;
    keys.polling = false;
    // A key that came meanwhile waits for the next look; waking for it would only spin.
    if (!key_look_due()) return 0;
    int n = 0;
    if (n < max && !keys.end_of_input && keys.queue.empty() &&
        (terminal::input_is_tty() || (input_is_stream() && keys.taken_by_bioskey == 0)))
        fds[n++] = STDIN_FILENO;
    const int window_fd = hooks.key_source_fd ? hooks.key_source_fd() : -1;
    if (n < max && window_fd >= 0) fds[n++] = window_fd;
    return n;
}
void set_key_look_interval(int interval_ms) {
    keys.look_interval = std::chrono::milliseconds(std::max(0, interval_ms));
}
void push_key(std::uint8_t code) {
    keys.queue.push_back(code);
}
void set_output_hook(std::function<bool(std::string_view, bool)> hook) {
    hooks.output = std::move(hook);
}
void set_wait_hook(std::function<void()> hook) {
    hooks.wait = std::move(hook);
}
void set_awaiting_hook(std::function<void(Awaiting)> hook) {
    hooks.awaiting = std::move(hook);
}
void set_clear_hook(std::function<void()> hook) {
    hooks.clear = std::move(hook);
}
void set_long_wait_hook(int after_ms, std::function<void()> hook) {
    hooks.long_wait_ms = after_ms;
    hooks.long_wait = std::move(hook);
}
void reset_keys() {
    keys.queue.clear();
    keys.end_of_input = false;
    keys.taken_by_bioskey = 0;
    keys.polling = false;
}

void end_input() {
    reset_keys();
    keys.end_of_input = true;
}

}  // namespace conio
