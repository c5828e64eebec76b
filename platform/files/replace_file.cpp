#include "platform/files/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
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

constexpr const char* not_followed_text =
    "another user's symbolic link in a shared folder is not followed";

std::atomic<bool> unnamed_wanted{true};

// A descriptor, closed when it goes.
struct Fd {
    int fd = -1;

    Fd() = default;
    explicit Fd(int opened) : fd(opened) {}
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd >= 0) ::close(fd);
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Where the replacement goes: the folder that holds the file, held open so that a link put into
// the path later cannot move the write elsewhere, and the file's name in it; st is the file's when
// it exists.
struct Place {
    Fd folder;
    std::string name;
    bool exists = false;
    struct stat st {};
};

// The temporary file while it is being written: closed, and removed if it has a name, unless it
// was renamed.
struct Temporary {
    int folder = -1;
    std::string name;  // in folder; empty while it has none
    std::FILE* stream = nullptr;
    int fd = -1;
    bool unnamed = false;

    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (stream != nullptr)
            std::fclose(stream);
        else if (fd >= 0)
            ::close(fd);
        if (!name.empty()) ::unlinkat(folder, name.c_str(), 0);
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

// Puts the parts of a path on parts, the first last, so that it is the next one taken: empty
// parts and "." are left out.
void push_parts(const std::string& text, std::vector<std::string>& parts) {
    std::vector<std::string> split;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        if (!part.empty() && part != ".") split.push_back(std::move(part));
        start = end + 1;
    }
    parts.insert(parts.end(), split.rbegin(), split.rend());
}

bool open_folder(int at, const char* name, Fd& folder, std::string& error) {
    Fd opened(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.fd < 0) return fail(error, errno);
    folder = std::move(opened);
    return true;
}

// The kernel's rule for protected links (fs.protected_symlinks), kept whatever the machine's
// setting: in a folder anyone may write and only an entry's owner may remove it from (sticky and
// world-writable, as the system's temporary folder is), a link is followed only when it is the
// caller's or the folder owner's, since anyone else's may have been planted to lead a write
// somewhere its owner could not write.
bool may_follow(int folder, const struct stat& link) {
    if (link.st_uid == ::geteuid()) return true;
    struct stat st;
    if (::fstat(folder, &st) != 0) return false;
    if ((st.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return st.st_uid == link.st_uid;
}

bool read_link(int folder, const std::string& name, const struct stat& st, std::string& text,
               std::string& error) {
    std::vector<char> buffer(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : PATH_MAX);
    const ssize_t n = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return fail(error, errno);
    if (n == 0) return fail(error, ENOENT);
    if (static_cast<std::size_t>(n) >= buffer.size()) return fail(error, ENAMETOOLONG);
    text.assign(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

// Walks the path one name at a time from where it starts, each folder opened as it is reached
// and every symbolic link followed by hand, in the folders as at the end, under the rule above.
// The file the path finally names is a regular one, or none yet.
bool resolve(const std::string& target, Place& place, std::string& error) {
    Fd folder;
    if (!open_folder(AT_FDCWD, target.front() == '/' ? "/" : ".", folder, error)) return false;
    std::vector<std::string> parts;
    push_parts(target, parts);
    bool names_folder = target.back() == '/';  // a final slash: only a folder will do
    bool end_link = false;                     // a link at the end of the path was followed
    int hops = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.back());
        parts.pop_back();
        const bool last = parts.empty();
        if (part == "..") {
            if (last) return fail(error, EISDIR);
            if (!open_folder(folder.fd, "..", folder, error)) return false;
            continue;
        }
        struct stat st;
        if (::fstatat(folder.fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int code = errno;
            if (code != ENOENT) return fail(error, code);
            // A link to nothing is most likely a mistake, and writing through it would make a
            // file wherever it points: refused, as a careful copy refuses it.
            if (end_link) return fail(error, dangling_text);
            if (!last || names_folder) return fail(error, code);
            place.name = part;
            place.exists = false;
            place.folder = std::move(folder);
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops++ == link_hops_max) return fail(error, ELOOP);
            if (!may_follow(folder.fd, st)) return fail(error, not_followed_text);
            std::string text;
            if (!read_link(folder.fd, part, st, text, error)) return false;
            if (text.front() == '/' && !open_folder(AT_FDCWD, "/", folder, error)) return false;
            if (last) {
                end_link = true;
                names_folder = names_folder || text.back() == '/';
            }
            push_parts(text, parts);
            if (last && parts.empty()) return fail(error, EISDIR);  // "/" or "."
            continue;
        }
        if (last) {
            if (S_ISDIR(st.st_mode)) return fail(error, EISDIR);
            if (names_folder) return fail(error, ENOTDIR);
            if (!S_ISREG(st.st_mode)) return fail(error, not_regular_text);
            place.name = part;
            place.exists = true;
            place.st = st;
            place.folder = std::move(folder);
            return true;
        }
        if (!S_ISDIR(st.st_mode)) return fail(error, ENOTDIR);
        if (!open_folder(folder.fd, part.c_str(), folder, error)) return false;
    }
    return fail(error, EISDIR);  // the path names a folder: "/", ".", "a/.."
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

// Opens an unnamed file in the place's folder (O_TMPFILE), where the file system has them and
// /proc can give it a name later; false with no error where it cannot, for a named file instead.
bool open_unnamed(const Place& place, mode_t mode, Temporary& temp, std::string& error) {
    static const bool proc_here = ::access("/proc/self/fd", X_OK) == 0;
    if (!unnamed_wanted || !proc_here) return false;
    temp.fd = ::openat(place.folder.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (temp.fd >= 0) {
        temp.unnamed = true;
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(error, errno);
    return false;
}

// Gives the temporary file a hidden name of its own beside the file (".NAME.PID-N"): an unnamed
// file is linked to it, a named one created there, exclusively and never through a link.
bool name_temporary(const Place& place, mode_t mode, Temporary& temp, std::string& error) {
    static std::atomic<unsigned> made{0};
    const std::string stem =
        "." + place.name.substr(0, name_part_max) + "." + std::to_string(::getpid()) + "-";
    const std::string from = "/proc/self/fd/" + std::to_string(temp.fd);
    for (int attempt = 0; attempt < create_attempts; ++attempt) {
        const std::string candidate = stem + std::to_string(made++);
        if (temp.unnamed) {
            if (::linkat(AT_FDCWD, from.c_str(), place.folder.fd, candidate.c_str(),
                         AT_SYMLINK_FOLLOW) == 0) {
                temp.name = candidate;
                return true;
            }
        } else {
            temp.fd = ::openat(place.folder.fd, candidate.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (temp.fd >= 0) {
                temp.name = candidate;
                return true;
            }
        }
        if (errno != EEXIST) return fail(error, errno);
    }
    return fail(error, EEXIST);
}

}  // namespace

bool replace_file(const std::string& target, const std::function<bool(std::FILE*)>& write,
                  std::string& error) {
    error.clear();
    if (target.empty()) return fail(error, ENOENT);
    Place place;
    if (!resolve(target, place, error)) return false;
    if (place.exists && !may_write(place.st)) return fail(error, EACCES);

    // In the folder of the file itself, so that the rename stays within one file system. Until
    // it is done, a replacement is readable by its owner only. An unnamed file is given a name
    // only once all its bytes are on the disk, so a process killed while it writes leaves
    // nothing behind; where there are none, the named file is made at once.
    const mode_t mode = place.exists ? 0600 : 0666;
    Temporary temp;
    temp.folder = place.folder.fd;
    if (!open_unnamed(place, mode, temp, error)) {
        if (!error.empty()) return false;
        if (!name_temporary(place, mode, temp, error)) return false;
    }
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
    if (place.exists && !take_over(temp.fd, place.st, error)) return false;
    if (::fsync(temp.fd) != 0) return fail(error, errno);
    // An unnamed file keeps a descriptor past the close of the stream, to be named by.
    const int kept = temp.unnamed ? ::fcntl(temp.fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (temp.unnamed && kept < 0) return fail(error, errno);
    std::FILE* const stream = temp.stream;
    temp.stream = nullptr;
    temp.fd = kept;
    if (std::fclose(stream) != 0) return fail(error, errno);

    // A new file takes its name at once when no other has taken it meanwhile.
    if (temp.unnamed && !place.exists) {
        const std::string from = "/proc/self/fd/" + std::to_string(kept);
        if (::linkat(AT_FDCWD, from.c_str(), place.folder.fd, place.name.c_str(),
                     AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST) return fail(error, errno);
    }
    if (temp.unnamed && !name_temporary(place, mode, temp, error)) return false;

    // Whatever took the old file's place while the bytes were written must be a regular file
    // too, or it is left alone.
    struct stat now;
    if (::fstatat(place.folder.fd, place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(now.st_mode))
        return fail(error, S_ISDIR(now.st_mode) ? std::strerror(EISDIR) : not_regular_text);
    if (::renameat(place.folder.fd, temp.name.c_str(), place.folder.fd, place.name.c_str()) != 0)
        return fail(error, errno);
    temp.name.clear();  // it is the file now
    return true;
}

bool replace_file(const std::string& target, const void* data, std::size_t size) {
    std::string error;
    return replace_file(
        target, [&](std::FILE* out) { return std::fwrite(data, 1, size, out) == size; }, error);
}

bool set_unnamed_temporary(bool use) {
    return unnamed_wanted.exchange(use);
}

}  // namespace platform
