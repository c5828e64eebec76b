#include "platform/files/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Long enough to tell the file it stands for, short enough that the hidden name stays within
// the 255 bytes a folder entry may have.
constexpr std::size_t name_part_max = 64;
constexpr int create_attempts = 100;

// The temporary file while it is being written: closed and removed unless it was renamed.
struct Temporary {
    std::string path;
    std::FILE* stream = nullptr;
    int fd = -1;

    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (stream != nullptr)
            std::fclose(stream);
        else if (fd >= 0)
            ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
};

bool fail(std::string& error, int code) {
    error = std::strerror(code != 0 ? code : EIO);
    return false;
}

}  // namespace

bool replace_file(const std::string& target, const std::function<bool(std::FILE*)>& write,
                  std::string& error) {
    error.clear();
    if (target.empty()) return fail(error, ENOENT);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = target.substr(folder.size(), name_part_max);

    // Beside the target, so that the rename stays within one file system.
    static std::atomic<unsigned> made{0};
    Temporary temp;
    for (int attempt = 0; attempt < create_attempts && temp.fd < 0; ++attempt) {
        const std::string path =
            folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(made++);
        temp.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (temp.fd >= 0)
            temp.path = path;
        else if (errno != EEXIST)
            return fail(error, errno);
    }
    if (temp.fd < 0) return fail(error, EEXIST);
    temp.stream = ::fdopen(temp.fd, "wb");
    if (temp.stream == nullptr) return fail(error, errno);

    if (!write(temp.stream)) {
        const int code = errno;
        if (error.empty())
            error =
                std::ferror(temp.stream) ? std::strerror(code) : "the data could not be written";
        return false;
    }
    if (std::fflush(temp.stream) != 0 || std::ferror(temp.stream)) return fail(error, errno);
    if (::fsync(temp.fd) != 0) return fail(error, errno);
    std::FILE* const stream = temp.stream;
    temp.stream = nullptr;
    temp.fd = -1;
    if (std::fclose(stream) != 0) return fail(error, errno);
    if (std::rename(temp.path.c_str(), target.c_str()) != 0) return fail(error, errno);
    temp.path.clear();  // it is the target now
    return true;
}

}  // namespace platform
