// The terminal under the console: which standard streams are terminals, raw mode, the signal
// handlers that give the terminal back on every way out, the wait for input that a stop and a
// continue (Ctrl-Z, fg) break into, and the failure of standard output. The console
// (console.cpp) is its one user; the rest of the platform sees it through conio.h.
#pragma once

#include <poll.h>

namespace conio::terminal {

// Holds the standard descriptors the program was started without, sees which streams are
// terminals, keeps the terminal's settings, puts in the signal handlers and enters raw mode.
void start();

// Whether standard input (with its settings kept) and standard output are terminals.
bool input_is_tty();
bool output_is_tty();

// Flushes standard output, gives the terminal back and, when standard output could not be
// written and nobody was told, says so in one line and ends the program with status 1: the
// console's last step at the program's exit.
void finish();

// Waits as poll does, at most timeout_ms (-1: as long as it takes; 0: a look without a wait).
// A program continued after a stop runs the resume hook first.
int wait_for_input(pollfd* fds, nfds_t count, int timeout_ms);

// Standard output: a write's outcome (written false: it failed, with errno its reason), a flush,
// whether a write failed, and the one line that says so.
void note_output(bool written);
void flush_output();
bool output_failed();
void report_output_failure();

}  // namespace conio::terminal
