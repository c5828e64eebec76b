/*
 * Opens regular files for reading as a descriptor, which the stream form then wraps; a failure
 * leaves its reason in the caller's string.
 */
#include "platform/files/open_regular.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr const char* not_regular_text = "not a regular file";

int fail(std::string& error, const char* reason) {
    error = reason;
    return -1;
}

}  // namespace

int open_regular(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(error, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail(error, not_regular_text);
    // Without O_NONBLOCK, a FIFO put here since the stat would hold the open until a writer came.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(error, std::strerror(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, not_regular_text);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // The text is taken before close, which may change errno.
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

std::FILE* open_regular_stream(const std::string& path, std::string& error) {
    const int fd = open_regular(path, error);
    if (fd < 0) return nullptr;
    std::FILE* in = ::fdopen(fd, "rb");
    // A failed fdopen leaves the descriptor open, so it is closed here; otherwise the stream owns
    // it.
    if (in == nullptr) {
        error = std::strerror(errno);
        ::close(fd);
    }
    return in;
}

}  // namespace platform
