// Work done in a process of its own, forked from this one, whose result comes back over a socket:
// what it does to its copy of the machine (a card run, a crash) leaves this process as it was.
// tameval's workers hear one take after another this way, tamrin's --explain one take.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// A process started by start_apart: its pid, and this process's end of the socket to it.
struct APART {
    pid_t pid = -1;
    int fd = -1;
};

// Forks a process that runs work with its end of a new socket pair (both ends close on exec),
// its standard input at its end (/dev/null), and exits with work's status, flushing nothing that
// this process had buffered (which is written out before the fork). false, with the reason
// ("Resource temporarily unavailable"), when it cannot be started.
bool start_apart(const std::function<int(int fd)>& work, APART& child, std::string& error);

// Writes all the bytes to a socket; false when its other end is gone (no SIGPIPE is raised).
bool send_all(int fd, const void* data, std::size_t size);

// Appends what fd holds up to its end to bytes; false on a read error.
bool read_to_end(int fd, std::string& bytes);

// Waits for the process to end; its status, as waitpid gives it.
int wait_for(pid_t pid);

}  // namespace platform
