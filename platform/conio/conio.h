// The console: keyboard, line and number input, and formatted output.
//
// Keys are read without echo: from a terminal in raw mode, otherwise one byte at a time. A
// function or cursor key, which a terminal sends as an escape sequence, arrives as the PC's two
// codes, 0 and then the key's scan code; a lone Esc arrives as 27. End of standard input ends
// the program as its quit key would, with exit status 0, from any read but bioskey, which sees it
// as one more key. Standard output is flushed before every read, so a program driving us through
// a pipe sees each prompt as it is asked. Standard output that cannot be written (a full disk, a
// closed pipe: SIGPIPE is ignored) ends the program at its next read but bioskey, or at its exit,
// with one line on standard error and exit status 1. The terminal is restored on every way out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Clears the text screen of a terminal; writes nothing when standard output is not a terminal.
void clrscr();

// Waits for one key and returns its code (0 to 255), without echo.
int getch();

// bioskey(1): non-zero when a key is waiting; the key stays queued.
// bioskey(0): takes the next key (waiting for one if need be) and returns its BIOS word
// (scan code in the high byte for the two-code keys, otherwise the character code).
int bioskey(int cmd);

// Formatted output to the console, as printf would write it.
int con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads one whole line, of any length, with echo; the line end is not part of the result. A zero
// byte from a pipe stays in the line (its C string ends there).
std::string read_line();

// Reads one whole line and matches it as scanf would match "%d" (count 1) or "%d,%d" (count 2):
// leading blanks, an optional sign and digits, and for the second number a comma right after the
// first. Fills values[0..] as far as the line matches and returns how many numbers matched; the
// line is consumed whatever it held. A number too large for 64 bits saturates.
int scan_numbers(long long* values, int count);

namespace conio {

// Starts the console: raw mode on a terminal, the exit and signal handlers that restore it.
void start();

// Whether standard output is a terminal.
bool output_is_terminal();

// Writes text to standard output as con_printf does (through the output hook, if set).
void put_text(std::string_view text);

// The matching of scan_numbers on a line already read.
int match_numbers(const std::string& line, long long* values, int count);

// --- Seams for the rest of the platform ---

// A message line about to go to standard error. When standard error and standard output are
// terminals, it stays readable under the menu that comes back after the command (or after
// start-up), as the command's own text does.
void note_message(std::string_view line);

// Run at every bioskey call: the interrupt window of the PC stand-in.
void set_poll_hook(std::function<void()> hook);

// Asked by bioskey(1): while it answers false, waiting keys are not seen (the file microphone
// holds keys back until its sound has been heard). No gate means always open.
void set_key_gate(std::function<bool()> gate);

// How often a key test (bioskey(1)) that finds no key queued looks for new keys, at most: once
// per interval_ms of real time (0, the default: at every test). With the real devices a
// recording tests for a key at every block of the card, hundreds of times a second, and each
// look is a system call; a key is then seen within the interval, or at the clock's next wake-up
// (which waits on the keys only once a look is due).
void set_key_look_interval(int interval_ms);

// Another source of keys (the graphics window). The pump moves whatever keys it has into the
// queue with push_key and returns at once, true while a window is there to take keys; it is
// called while the console waits for a key. event_fd, when given, names a descriptor that
// becomes readable when the source has something (the window's connection), or -1.
void set_key_source(std::function<bool()> pump, std::function<int()> event_fd = {});

// For a clock that waits while the program polls for keys with bioskey(1): the descriptors to
// wake on (a terminal's standard input, the window's connection) when bioskey(1) was asked
// since the last call; none otherwise. Returns how many it wrote to fds.
int key_wakeup_fds(int* fds, int max);
void push_key(std::uint8_t code);

// Where text goes while graphics mode is on. The hook receives program text (echo false) and
// the echo of typed line input (echo true); it returns whether the text should also go to
// standard output. Echo goes to standard output only when standard input is a terminal (and the
// hook, if any, agrees); a piped answer is not echoed into the transcript.
void set_output_hook(std::function<bool(std::string_view text, bool echo)> hook);

// Run just before the console blocks waiting for input (a key or a line): the moment a
// program waits on what it shows.
void set_wait_hook(std::function<void()> hook);

// What an ordinary read (getch, a typed line) waits for: told to the awaiting hook when the
// read starts waiting, and as nothing once it has what it waited for.
enum class Awaiting { nothing, key, line };
void set_awaiting_hook(std::function<void(Awaiting)> hook);

// Run at every clrscr, also where standard output is no terminal (the window's text screen
// is cleared with it).
void set_clear_hook(std::function<void()> hook);

// Run when the program waits for input again after it was stopped (Ctrl-Z) and continued: the
// picture on the terminal is drawn again.
void set_resume_hook(std::function<void()> hook);

// Run once when a wait for a key or a line has lasted after_ms with nothing typed (the sound
// devices then close, so that a program left at its menu costs nothing).
void set_long_wait_hook(int after_ms, std::function<void()> hook);

// Bytes written to the terminal when it is restored, also from a signal handler (for instance
// the sequence that leaves the alternate screen); empty for none. The text must stay valid.
void set_restore_sequence(const char* sequence);

// How many times a stop (Ctrl-Z) has given the terminal back so far: a picture drawn after a
// stop that came while it was being drawn must first take the alternate screen again, which the
// stop left (the program goes on drawing once continued, before it waits and is drawn anew).
int stop_count();

// The keys as a program starts with them: none queued or handed out by bioskey, the end of input
// not yet seen (for a machine reset in place between two runs of a program's work).
void reset_keys();

// From now until reset_keys, the input counts as ended, as at the end of a closed standard input:
// nothing more is read from it, and the key test sees its end once (for work in place that no key
// of the console may reach).
void end_input();

}  // namespace conio
