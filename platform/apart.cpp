/*
 * Runs work in a forked child and carries its bytes back over a socket pair. The caller starts the
 * child, reads its socket to the end and then waits for it; waiting first could hang, since a
 * child blocked on a full socket does not exit. Closing child.fd is left to the caller.
 */
#include "platform/apart.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

bool start_apart(const std::function<int(int fd)>& work, APART& child, std::string& error) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        error = std::strerror(errno);
        return false;
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
        ::_exit(work(fds[1]));
    }
    // Kept before close, which may change errno. This process's copy of the child's end must be
    // closed, or read_to_end would never see the end of the stream.
    const int fork_error = errno;
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        error = std::strerror(fork_error);
        return false;
    }
    child = {pid, fds[0]};
    return true;
}

bool send_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // send may take just part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// After an error, what was read before it stays in bytes.
bool read_to_end(int fd, std::string& bytes) {
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace platform
