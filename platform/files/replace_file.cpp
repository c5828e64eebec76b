#include "platform/files/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Long enough to tell the file it stands for, short enough that the hidden name stays within
// the 255 bytes a folder entry may have.
constexpr std::size_t name_part_max = 64;
constexpr int create_attempts = 100;
// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int link_hops_max = 40;

constexpr const char* not_regular_text = "not a regular file";
constexpr const char* dangling_text = "the symbolic link names no file";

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

bool fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// What the path finally names once every symbolic link at its end is followed; the links in the
// folders above it are the kernel's to follow. Sets exists and, when it does, st.
bool resolve(const std::string& target, std::string& path, bool& exists, struct stat& st,
             std::string& error) {
    path = target;
    for (int hops = 0;; ++hops) {
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return fail(error, errno);
            // A link to nothing is most likely a mistake, and writing through it would make a
            // file wherever it points: refused, as a careful copy refuses it.
            if (hops > 0) return fail(error, dangling_text);
            exists = false;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) break;
        if (hops == link_hops_max) return fail(error, ELOOP);
        std::vector<char> text(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1
                                              : PATH_MAX);
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0) return fail(error, errno);
        if (n == 0) return fail(error, ENOENT);
        if (static_cast<std::size_t>(n) >= text.size()) return fail(error, ENAMETOOLONG);
        const std::string named(text.data(), static_cast<std::size_t>(n));
        path = named.front() == '/' ? named : folder_of(path) + named;
    }
    exists = true;
    if (S_ISDIR(st.st_mode)) return fail(error, EISDIR);
    if (!S_ISREG(st.st_mode)) return fail(error, not_regular_text);
    return true;
}

bool in_group(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int k = 0; k < got; ++k)
        if (groups[static_cast<std::size_t>(k)] == gid) return true;
    return false;
}

// Whether the mode bits let this process write the file: the owner's bits for its owner, the
// group's for a member of its group, the others' for the rest. Root is held to them too, which
// access(2) would not do.
bool may_write(const struct stat& st) {
    if (::geteuid() == st.st_uid) return (st.st_mode & S_IWUSR) != 0;
    if (in_group(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Gives the temporary file the old file's owner and group as far as the process may (a user
// who does not own the old file still gets its group where it is one of theirs), then its mode:
// after the owner, since a change of owner clears the set-id bits.
bool take_over(int fd, const struct stat& old, std::string& error) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM) return fail(error, errno);
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
            return fail(error, errno);
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(error, errno);
    return true;
}

}  // namespace

bool replace_file(const std::string& target, const std::function<bool(std::FILE*)>& write,
                  std::string& error) {
    error.clear();
    if (target.empty()) return fail(error, ENOENT);
    std::string path;
    bool exists = false;
    struct stat old {};
    if (!resolve(target, path, exists, old, error)) return false;
    if (exists && !may_write(old)) return fail(error, EACCES);
    const std::string folder = folder_of(path);
    const std::string name = path.substr(folder.size(), name_part_max);

    // Beside the file itself, so that the rename stays within one file system. Until it is
    // done, a replacement is readable by its owner only.
    static std::atomic<unsigned> made{0};
    Temporary temp;
    for (int attempt = 0; attempt < create_attempts && temp.fd < 0; ++attempt) {
        const std::string candidate =
            folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(made++);
        temp.fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         exists ? 0600 : 0666);
        if (temp.fd >= 0)
            temp.path = candidate;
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
    if (exists && !take_over(temp.fd, old, error)) return false;
    if (::fsync(temp.fd) != 0) return fail(error, errno);
    std::FILE* const stream = temp.stream;
    temp.stream = nullptr;
    temp.fd = -1;
    if (std::fclose(stream) != 0) return fail(error, errno);

    // Whatever took the old file's place while the bytes were written must be a regular file
    // too, or it is left alone.
    struct stat now;
    if (::lstat(path.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
        return fail(error, S_ISDIR(now.st_mode) ? std::strerror(EISDIR) : not_regular_text);
    if (std::rename(temp.path.c_str(), path.c_str()) != 0) return fail(error, errno);
    temp.path.clear();  // it is the file now
    return true;
}

bool replace_file(const std::string& target, const void* data, std::size_t size) {
    std::string error;
    return replace_file(
        target, [&](std::FILE* out) { return std::fwrite(data, 1, size, out) == size; }, error);
}

}  // namespace platform
