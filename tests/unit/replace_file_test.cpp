/*
 * Checks that replacing a file either puts the complete new bytes under its name or changes
 * nothing, and that the reason for a failure comes back as text. Most tests run twice, through an
 * unnamed and a named temporary file, by a process-wide switch that is put back after each run.
 * Each sets up a fresh folder, calls the function with a writer callback, then compares the folder
 * with what it held before. Failures are real ones: file size limits, a small mounted file system,
 * a killed child, or a child that has given up root. Cases the machine or user cannot set up are
 * reported as skipped.
 */
#include "platform/files/replace_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/temp_dir.h"

namespace {

using test_support::read_text;
using test_support::TempDir;
using test_support::write_text;
namespace fs = std::filesystem;

// The names in a folder, sorted: what a failure must leave as it found it.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    // The iterator gives names in no set order, hence the sort. It does list names that begin with
    // a dot, so a hidden temporary file shows up too.
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

auto puts_text(const std::string& text) {
    // The text is copied into the writer, which may be called after the argument is gone. A short
    // write returns false; an empty text writes 0 of 0 bytes and succeeds.
    return [text](std::FILE* out) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
    };
}

// The two ways a replacement is written: through an unnamed temporary file, and through a named
// one as where the file system has no unnamed ones. body runs once on each, and must find the
// same files and the same errors.
void on_each_route(const std::function<void()>& body) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
        // The call returns the setting it replaces. An ASSERT that fails in body leaves just body,
        // so the line after it still puts the setting back and the next test starts as this one
        // did.
        const bool before = platform::set_unnamed_temporary(unnamed);
        body();
        platform::set_unnamed_temporary(before);
    }
}

TEST(ReplaceFile, PutsTheNewBytesInPlaceWithNothingLeftBeside) {
    on_each_route([] {
        TempDir dir;
        write_text(dir.file("old.voc"), "old bytes, longer than the new ones");
        // The three targets are an existing file, a new one and a name of 200 letters, which
        // leaves a temporary name built from it little room under the usual limit of 255. The old
        // text is longer than the new, so writing over it in place would leave a tail.
        for (const std::string& name :
             {std::string("old.voc"), std::string("new.voc"), std::string(200, 'n')}) {
            SCOPED_TRACE(name);
            // Success must clear the text, or a caller would take an old message for a new
            // failure.
            std::string error = "left from before";
            EXPECT_TRUE(platform::replace_file(dir.file(name), puts_text("new"), error));
            EXPECT_EQ(error, "");
            EXPECT_EQ(read_text(dir.file(name)), "new");
        }
        EXPECT_EQ(names_in(dir.path()).size(), 3u);

        // A new file gets the permissions any program's new file gets, not a temporary file's 0600.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        struct stat st;
        ASSERT_EQ(::stat(dir.file("new.voc").c_str(), &st), 0);
        // umask can be read only by setting it, so the lines above set it and put it back at once.
        // With a mask of 022 the file must come out as 0644.
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    });
}

TEST(ReplaceFile, AFailureLeavesTheOldFileAndNoTemporaryFile) {
    on_each_route([] {
        struct Case {
            const char* what;
            std::string target;  // in the test's folder, which holds keep.voc and the folder sub
            std::function<bool(std::FILE*)> write;
            const char* error;
        };
        const auto refuses = [](std::FILE*) { return false; };
        const auto half_then_refuses = [](std::FILE* out) {
            std::fputs("half", out);
            return false;
        };
        // The writer is handed just the stream, so it reaches the error text through this pointer.
        // It is captured by reference and set anew for each case, before the call, to that case's
        // own string.
        std::string* reason = nullptr;  // where the writer's own reason goes
        const auto says_why = [&reason](std::FILE*) {
            *reason = "the encoder gave up";
            return false;
        };
        // The first three rows differ in who gives the reason: a writer that leaves the error
        // empty gets the general message, one that fills it keeps its own words. The last three
        // fail because of the target's path, with the system's text for it.
        const Case cases[] = {
            {"the writer refuses", "keep.voc", refuses, "the data could not be written"},
            {"the writer refuses half way", "keep.voc", half_then_refuses,
             "the data could not be written"},
            {"the writer says why", "keep.voc", says_why, "the encoder gave up"},
            {"a folder of that name", "sub", puts_text("new"), "Is a directory"},
            {"a folder that does not exist", "missing/keep.voc", puts_text("new"),
             "No such file or directory"},
            {"a file where a folder should be", "keep.voc/x.voc", puts_text("new"),
             "Not a directory"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            TempDir dir;
            write_text(dir.file("keep.voc"), "old");
            fs::create_directory(dir.file("sub"));
            // Starts empty, as the general message is expected where the writer adds none.
            std::string error;
            reason = &error;
            EXPECT_FALSE(platform::replace_file(dir.file(c.target), c.write, error));
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(read_text(dir.file("keep.voc")), "old");
            // Both the list of names and the empty sub matter: a temporary file left beside the
            // target would show in one or the other.
            EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"keep.voc", "sub"}));
            EXPECT_TRUE(fs::is_empty(dir.file("sub")));
        }

        std::string error;
        // An empty name has no folder to work in and must fail like a missing one, on both routes.
        EXPECT_FALSE(platform::replace_file("", puts_text("new"), error));
        EXPECT_EQ(error, "No such file or directory");
    });
}

// Files may grow to at most limit bytes while it lives, and a write beyond that fails with
// EFBIG instead of raising SIGXFSZ: a full disk, for this process only.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        struct sigaction ignore {};
        // By default SIGXFSZ ends the process; once it is ignored, the write returns with EFBIG
        // and the code under test can report it.
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &old_action_);
        const rlimit small{limit, old_limit_.rlim_max};  // the soft limit only, so it comes back
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // The limit is lifted before the old signal action returns, so at no moment is a low limit
    // paired with a signal that kills.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_limit_);
        ::sigaction(SIGXFSZ, &old_action_, nullptr);
    }
    // A copy would lift the limit when it went, while the first object still counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_limit_{};
    struct sigaction old_action_ {};
};

// Writes size bytes and, like a careless writer, says it went well.
bool replace_within_limit(const std::string& target, rlim_t limit, std::size_t size,
                          std::string& error) {
    const std::string bytes(size, 'x');
    // Lives just for this call, so the files the test itself writes and reads, and its output, are
    // not limited.
    const FileSizeLimit full(limit);
    return platform::replace_file(
        target,
        [&bytes](std::FILE* out) {
            // The count is ignored on purpose here: replace_file has to notice the failure from
            // the stream, not from the writer's answer.
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            return true;
        },
        error);
}

TEST(ReplaceFile, AFullDiskIsCaughtWhereverTheWriteFails) {
    on_each_route([] {
        TempDir dir;
        const std::string target = dir.file("keep.voc");
        write_text(target, "old");
        // Bytes the stream still holds fail at the flush; a large write fails inside the writer.
        for (const std::size_t size : {std::size_t{100}, std::size_t{1} << 20}) {
            SCOPED_TRACE(size);
            std::string error;
            // With a limit of 50, the 100 bytes fit the stream's buffer and the writer sees no
            // error, while 1 MiB overflows the buffer and fails in fwrite.
            EXPECT_FALSE(replace_within_limit(target, 50, size, error));
            EXPECT_EQ(error, std::strerror(EFBIG));
            EXPECT_EQ(read_text(target), "old");
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep.voc"});
        }
        // The same writer with room to spare: the failures above come from the limit.
        std::string error;
        EXPECT_TRUE(replace_within_limit(target, 1 << 21, 100, error)) << error;
        EXPECT_EQ(read_text(target), std::string(100, 'x'));
    });
}

// Every entry under a folder as lstat sees it, links not followed: kind, mode, owner, group, device
// number, and a file's bytes or a link's text. Two snapshots differ wherever a write touched
// what it should not, or left a temporary file behind.
std::string snapshot(const fs::path& root) {
    // Sorted by path, so two snapshots of the same tree give the same text whatever order the
    // folder is read in.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        std::ostringstream line;
        // A file of mode 0640 owned by root reads "100640 0:0 'old'", the leading 100 being the
        // kind. Times and inode numbers are left out, since a replaced file rightly gets new ones.
        line << std::oct << st.st_mode << std::dec << " " << st.st_uid << ":" << st.st_gid;
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) line << " dev " << st.st_rdev;
        // Only regular files are opened: reading a FIFO would wait for a writer, and a device has
        // no fixed content.
        if (S_ISREG(st.st_mode)) line << " '" << read_text(path) << "'";
        if (S_ISLNK(st.st_mode)) line << " -> " << fs::read_symlink(entry.path()).string();
        entries[entry.path().lexically_relative(root).string()] = line.str();
    }
    std::string text;
    for (const auto& [name, line] : entries) text += name + ": " + line + "\n";
    return text;
}

// What the line of name in a snapshot becomes when the file gets text and, if given, an owner.
std::string replaced_in(std::string text, const std::string& name, const std::string& bytes,
                        std::optional<std::pair<uid_t, gid_t>> owner) {
    // The colon and space end the name, so keep.voc is not found inside .keep.voc.123-4, which a
    // temporary file may be called.
    const std::size_t start = text.find(name + ": ");
    // A missing name gives a text no snapshot equals, so the comparison fails and names the entry.
    if (start == std::string::npos) return text + "(no " + name + ")\n";
    const std::size_t end = text.find('\n', start);
    // Skips the name and its two separators and reads the next two words. From "take.voc: 100640
    // 0:0 'old'" come 100640 and 0:0. The mode is carried over, so the test also demands that a
    // replaced file keeps its permissions.
    std::istringstream old(text.substr(start + name.size() + 2, end - start - name.size() - 2));
    std::string mode, ids;
    old >> mode >> ids;
    if (owner) ids = std::to_string(owner->first) + ":" + std::to_string(owner->second);
    return text.replace(start, end - start, name + ": " + mode + " " + ids + " '" + bytes + "'");
}

struct Outcome {
    bool done = false;
    std::string error;
};

// replace_file's answer and its text travel together, so that they can also be sent back from a
// child process.
Outcome attempt(const std::string& target, const std::string& bytes) {
    Outcome outcome;
    outcome.done = platform::replace_file(target, puts_text(bytes), outcome.error);
    return outcome;
}

constexpr uid_t nobody = 65534;

// The same attempt in a child that has become user and group 65534 with no other groups.
Outcome attempt_as_nobody(const std::string& target, const std::string& bytes) {
    int fds[2];
    if (::pipe(fds) != 0) return {false, "no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string said = "cannot become nobody";
        // The order matters: groups first, then the group, the user last, because without root's
        // user id the process may no longer change its groups.
        if (::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
            ::setresuid(nobody, nobody, nobody) == 0) {
            const Outcome outcome = attempt(target, bytes);
            // One digit, then the error: "1" for success, "0Permission denied" for a refusal. The
            // child then leaves by _exit, so it neither runs on through the tests nor flushes
            // output the parent also holds.
            said = (outcome.done ? "1" : "0") + outcome.error;
        }
        const ssize_t ignored = ::write(fds[1], said.data(), said.size());
        static_cast<void>(ignored);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string said;
    char chunk[256];
    ssize_t n;
    // Reads until the end of the pipe, which comes only because the parent has closed its own
    // writing end above. The child is waited for after that, so it cannot hang on a full pipe.
    while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0)
        said.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    // Without a leading digit the child never made the attempt. Its message comes back as the
    // error, which matches no case and so fails the test; a failed fork ends here too, with an
    // empty text.
    if (said.empty() || (said[0] != '0' && said[0] != '1')) return {false, said};
    return {said[0] == '1', said.substr(1)};
}

// The name of the file behind a stream, as the kernel knows it.
std::string name_of(std::FILE* out) {
    // Works through Linux's /proc, and must be called while the stream is open: later the file has
    // its final name.
    return fs::read_symlink("/proc/self/fd/" + std::to_string(::fileno(out))).string();
}

TEST(ReplaceFile, ReplacesOnlyARegularFileItMayWrite) {
    const bool root = ::geteuid() == 0;
    // Twice the 64 KiB of the small file system that the plant full mounts.
    const std::string big(128 * 1024, 'x');
    // Sets up the folder and names the target; returns why the case cannot run here, or "".
    using Plant = std::function<std::string(const fs::path& dir, std::string& target,
                                            std::function<void()>& undo)>;
    const auto file = [](const char* name, const char* text, mode_t mode, uid_t uid = ::geteuid(),
                         gid_t gid = ::getegid()) {
        // Captures by copy, since the plant runs long after the arguments here are gone. The
        // default owner is the user running the test, so those cases need no root.
        return [=](const fs::path& dir, std::string& target, std::function<void()>&) {
            target = (dir / name).string();
            // The text goes in before the mode: an ordinary user could not write to a file already
            // at 0444. chmod then sets the exact bits, which creating the file would cut by the
            // umask.
            write_text(target, text);
            if (::chown(target.c_str(), uid, gid) != 0) return std::string("cannot chown");
            ::chmod(target.c_str(), mode);
            return std::string();
        };
    };
    const auto as_root = [root](Plant plant) -> Plant {
        // Wraps a plant so that without root it is not run at all and the case is skipped with
        // that reason.
        return
            [root, plant](const fs::path& dir, std::string& target, std::function<void()>& undo) {
                return root ? plant(dir, target, undo) : std::string("needs root");
            };
    };
    // Can fail even for root, in a container for instance, and then returns the reason so that the
    // case is skipped.
    const auto device = [](const fs::path& dir, std::string& target, std::function<void()>&) {
        target = (dir / "nulldev").string();
        return ::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0
                   ? std::string()
                   : std::string("mknod: ") + std::strerror(errno);
    };
    const auto then_link = [](Plant plant, bool absolute) -> Plant {
        return [=](const fs::path& dir, std::string& target, std::function<void()>& undo) {
            fs::create_directory(dir / "real");
            std::string named;
            const std::string why = plant(dir / "real", named, undo);
            // A relative link is resolved from the folder that holds it, not from the current one:
            // link.voc holds real/take.voc, beside it.
            const fs::path to =
                absolute ? fs::path(named) : fs::path("real") / fs::path(named).filename();
            target = (dir / "link.voc").string();
            fs::create_symlink(to, target);
            return why;
        };
    };
    // The next temporary file's number is learnt from a first write; at the names the next ones
    // would take stand a link to a victim, a dangling link and a plain file.
    const Plant planted = [](const fs::path& dir, std::string& target, std::function<void()>&) {
        std::string seen, error;
        // The probe has to take the named route whatever route is being tested, for an unnamed
        // file would show no number to learn.
        const bool unnamed = platform::set_unnamed_temporary(false);
        platform::replace_file((dir / "probe").string(),
                               [&seen](std::FILE* out) {
                                   seen = name_of(out);
                                   return true;
                               },
                               error);
        platform::set_unnamed_temporary(unnamed);
        // The last dash is sought because the folder's own path may hold dashes too.
        const std::size_t dash = seen.rfind('-');
        if (dash == std::string::npos) return "no temporary name: " + seen;
        const unsigned next = static_cast<unsigned>(std::stoul(seen.substr(dash + 1))) + 1;
        target = (dir / "keep.voc").string();
        write_text(target, "old");
        write_text((dir / "victim").string(), "victim");
        const std::string stem = ".keep.voc." + std::to_string(::getpid()) + "-";
        // If the probe's file ended in -7, the names from 8 to 13 are taken, two of each kind. The
        // write must pass over them: the snapshot shows if victim was written through a link, if
        // nothing came to exist, or if a planted file changed.
        for (unsigned k = 0; k < 6; ++k) {
            const fs::path at = dir / (stem + std::to_string(next + k));
            if (k % 3 == 0) fs::create_symlink(dir / "victim", at);
            if (k % 3 == 1) fs::create_symlink(dir / "nothing", at);
            if (k % 3 == 2) write_text(at.string(), "planted");
        }
        return std::string();
    };
    const Plant full = [](const fs::path& dir, std::string& target, std::function<void()>& undo) {
        const fs::path small = dir / "small";
        fs::create_directory(small);
        if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
            return std::string("mount: ") + std::strerror(errno);
        // Set only once the mount is there. The folder could not be removed while something is
        // mounted on it, so this must run before the TempDir goes.
        undo = [small] { ::umount2(small.c_str(), MNT_DETACH); };
        target = (small / "keep.voc").string();
        write_text(target, "old");
        return std::string();
    };
    const auto open_folder = [](Plant plant) -> Plant {  // so that user 65534 may write in it
        return [plant](const fs::path& dir, std::string& target, std::function<void()>& undo) {
            ::chmod(dir.c_str(), 0777);
            return plant(dir, target, undo);
        };
    };
    // The file real/take.voc, which anyone may write, and the link shared/link.voc to it (text
    // names what the link holds, tail what the target adds after it), in a folder shared of the
    // given mode and owner; the link of the given owner.
    const auto shared_link = [](mode_t folder_mode, uid_t folder_uid, uid_t link_uid,
                                const char* text = "../real/take.voc",
                                const char* tail = "") -> Plant {
        return [=](const fs::path& dir, std::string& target, std::function<void()>&) {
            const fs::path real = dir / "real", shared = dir / "shared";
            fs::create_directory(real);
            write_text((real / "take.voc").string(), "old");
            fs::create_directory(shared);
            fs::create_symlink(text, shared / "link.voc");
            // Modes are set by chmod because the umask would cut them at creation. The link's
            // owner is set by lchown, as chown would follow the link and change take.voc instead.
            if (::chmod(real.c_str(), 0777) != 0 ||
                ::chmod((real / "take.voc").c_str(), 0666) != 0 ||
                ::chown(shared.c_str(), folder_uid, folder_uid) != 0 ||
                ::chmod(shared.c_str(), folder_mode) != 0 ||
                ::lchown((shared / "link.voc").c_str(), link_uid, link_uid) != 0)
                return std::string("cannot chown");
            // With text ../real and tail /take.voc the target is shared/link.voc/take.voc, which
            // puts the link in the middle of the path instead of at its end.
            target = (shared / "link.voc").string() + tail;
            return std::string();
        };
    };
    const auto through_own_link = [](Plant plant) -> Plant {  // first.voc, the caller's, leads on
        return [plant](const fs::path& dir, std::string& target, std::function<void()>& undo) {
            const std::string why = plant(dir, target, undo);
            // The link is made by the user running the test and holds shared/link.voc, so the
            // caller's own link comes first and another user's second. Checking just the first
            // would let the second through.
            fs::create_symlink(fs::path(target).lexically_relative(dir), dir / "first.voc");
            target = (dir / "first.voc").string();
            return why;
        };
    };
    constexpr const char* not_followed =
        "another user's symbolic link in a shared folder is not followed";

    struct Case {
        const char* what;
        Plant plant;
        const char* error;          // "" when the write succeeds
        // When null, nothing under the folder may change.
        const char* replaced;       // the entry that gets the new bytes
        bool by_nobody = false;     // written by user 65534
        bool owner_nobody = false;  // the replaced file ends up 65534's
        const std::string* bytes = nullptr;
    };
    // The mode's bits decide, even for root, whom the system would let write anyway. The owner of
    // a 0466 file has just the 4 and is refused; for 0464 a group member has the 6 and may write;
    // for 0664 one who is neither owner nor in the group has the last 4 and is refused.
    const Case cases[] = {
        {"a character device", as_root(device), "not a regular file", nullptr},
        {"a FIFO",
         [](const fs::path& dir, std::string& target, std::function<void()>&) {
             target = (dir / "fifo").string();
             // Opening a FIFO to write waits for a reader, so the target's kind must be found out
             // before it is opened, or this case would hang.
             return ::mkfifo(target.c_str(), 0666) == 0 ? std::string() : std::string("mkfifo");
         },
         "not a regular file", nullptr},
        {"a socket",
         [](const fs::path& dir, std::string& target, std::function<void()>&) {
             target = (dir / "sock").string();
             sockaddr_un at{};
             at.sun_family = AF_UNIX;
             std::strncpy(at.sun_path, target.c_str(), sizeof at.sun_path - 1);
             // Closing the socket leaves its name in the folder, which is all the case needs.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
             ::close(fd);
             return bound ? std::string() : std::string("socket too deep to bind");
         },
         "not a regular file", nullptr},
        {"a folder",
         [](const fs::path& dir, std::string& target, std::function<void()>&) {
             target = (dir / "sub").string();
             fs::create_directory(target);
             // Shows in the snapshot, so a folder emptied or swapped for a file would be noticed.
             write_text(target + "/inside", "inside");
             return std::string();
         },
         "Is a directory", nullptr},
        {"mode 444: no one writes it, root neither", file("ro.voc", "old", 0444),
         "Permission denied", nullptr},
        {"mode 466: the owner's bits decide for the owner", file("ro.voc", "old", 0466),
         "Permission denied", nullptr},
        {"a link to a file: the file is replaced, the link kept",
         then_link(file("take.voc", "old", 0640), false), "", "real/take.voc"},
        {"an absolute link", then_link(file("take.voc", "old", 0604), true), "", "real/take.voc"},
        {"a link to a device", as_root(then_link(device, true)), "not a regular file", nullptr},
        {"a dangling link",
         [](const fs::path& dir, std::string& target, std::function<void()>&) {
             target = (dir / "link.voc").string();
             fs::create_symlink("gone/take.voc", target);
             // The folder gone exists, so the file the link names could be created; the write must
             // still refuse, and the snapshot shows that gone stayed empty.
             fs::create_directory(dir / "gone");
             return std::string();
         },
         "the symbolic link names no file", nullptr},
        {"another user's file: owner and group kept",
         as_root(file("theirs.voc", "old", 0646, nobody, nobody)), "", "theirs.voc"},
        {"a group's file, for a member: the group's bits",
         as_root(file("theirs.voc", "old", 0464, nobody, ::getegid())), "", "theirs.voc"},
        {"another group's file, for the rest: the others' bits",
         as_root(file("theirs.voc", "old", 0664, nobody, nobody)), "Permission denied", nullptr},
        {"names planted where the temporary files would go", planted, "", "keep.voc"},
        {"a full file system", as_root(full), "No space left on device", nullptr, false, false,
         &big},
        {"root's file the user may only read, in a folder they may write",
         as_root(open_folder(file("roots.voc", "old", 0644, 0, 0))), "Permission denied", nullptr,
         true},
        {"root's file anyone may write: it becomes the writer's",
         as_root(open_folder(file("roots.voc", "old", 0666, 0, 0))), "", "roots.voc", true, true},
        // A link in a folder where anyone may make one and no one may remove another's (sticky
        // and world-writable) is followed only when it is the caller's or the folder owner's.
        {"another user's link in a shared folder", as_root(shared_link(01777, 0, nobody)),
         not_followed, nullptr},
        {"the same, for user 65534: a link of root's in a folder of user 1's",
         as_root(open_folder(shared_link(01777, 1, 0))), not_followed, nullptr, true},
        {"the caller's own link in another's shared folder", as_root(shared_link(01777, nobody, 0)),
         "", "real/take.voc"},
        {"the folder owner's link", as_root(shared_link(01777, nobody, nobody)), "",
         "real/take.voc"},
        {"the folder owner's link, for user 65534", as_root(open_folder(shared_link(01777, 0, 0))),
         "", "real/take.voc", true, true},
        {"another's link in a folder anyone may write without the sticky bit",
         as_root(shared_link(0777, 0, nobody)), "", "real/take.voc"},
        {"another's link in a sticky folder only its owner may write",
         as_root(shared_link(01755, 0, nobody)), "", "real/take.voc"},
        {"another's link in a shared folder, reached through the caller's own",
         as_root(through_own_link(shared_link(01777, 0, nobody))), not_followed, nullptr},
        {"another's link to a folder, in a shared folder",
         as_root(shared_link(01777, 0, nobody, "../real", "/take.voc")), not_followed, nullptr},
    };
    std::string skipped;
    on_each_route([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            TempDir dir;
            std::string target;
            std::function<void()> undo;
            const std::string why = c.plant(dir.path(), target, undo);
            // A reason for not running is kept, not failed on. undo is tried here too, in case the
            // plant had set it before it gave up.
            if (!why.empty()) {
                skipped += std::string(" [") + c.what + ": " + why + "]";
                if (undo) undo();
                continue;
            }
            // Taken after the plant, so what the plant itself put there, the probe's file
            // included, counts as found.
            const std::string before = snapshot(dir.path());
            // When no bytes are given, the reference keeps the temporary string alive until the
            // end of this pass.
            const std::string& bytes = c.bytes != nullptr ? *c.bytes : std::string("new");
            const Outcome outcome =
                c.by_nobody ? attempt_as_nobody(target, bytes) : attempt(target, bytes);
            // The write must succeed exactly when no error is expected.
            EXPECT_EQ(outcome.done, *c.error == '\0');
            EXPECT_EQ(outcome.error, c.error);
            const std::string want =
                c.replaced == nullptr
                    ? before
                    : replaced_in(
                          before, c.replaced, bytes,
                          c.owner_nobody ? std::optional(std::pair(nobody, nobody)) : std::nullopt);
            // Compares the whole tree, not just the target: links must still be links, owners and
            // modes must match, and no temporary file may be left.
            EXPECT_EQ(snapshot(dir.path()), want);
            // After the snapshot, since unmounting would take the file out of view.
            if (undo) undo();
        }
    });
    // Comes last, so the cases that can run have run on both routes by then. A case skipped on
    // both is listed twice.
    if (!skipped.empty()) GTEST_SKIP() << "cases not run here:" << skipped;
}

// A process killed while it writes leaves nothing beside the file: until the last moment the
// bytes are in a file with no name. (The named temporary file of the other route stays.)
TEST(ReplaceFile, AKillWhileWritingLeavesNothingBeside) {
    TempDir dir;
    // Not every file system has unnamed files; the test would mean nothing where the named route
    // is taken instead.
    const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "no unnamed files here: " << std::strerror(errno);
    ::close(probe);
    write_text(dir.file("keep.voc"), "old");
    for (const char* name : {"keep.voc", "new.voc"}) {
        SCOPED_TRACE(name);
        const pid_t child = ::fork();
        if (child == 0) {
            std::string error;
            platform::replace_file(
                dir.file(name),
                [](std::FILE* out) {
                    std::fputs("half", out);
                    // Pushes the bytes out of the stream's buffer, so that the kill comes with
                    // half the data already in the temporary file.
                    std::fflush(out);
                    ::raise(SIGKILL);
                    return true;
                },
                error);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Proves that the writer ran and was killed in it. A child that ended normally would leave
        // the folder just as clean, and the checks below would pass for nothing.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // For new.voc this also says that no half-written file appeared under the target's name.
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep.voc"});
        EXPECT_EQ(read_text(dir.file("keep.voc")), "old");
    }
}

TEST(ReplaceFile, AFolderThatCannotBeWrittenKeepsItsFile) {
    // Root is not held back by a folder's permission bits, so the refusal could not be seen.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    TempDir dir;
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    write_text((locked / "keep.voc").string(), "old");
    // The owner may list and enter the folder but not add a name to it. The file itself stays
    // writable, so the refusal comes from the folder.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(platform::replace_file((locked / "keep.voc").string(), puts_text("new"), error));
    EXPECT_EQ(error, "Permission denied");
    // Put back before the folder is cleaned up, as nothing can be removed from it without write
    // permission. The checks above do not leave the test when they fail, so this line is reached.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(read_text((locked / "keep.voc").string()), "old");
    EXPECT_EQ(names_in(locked), std::vector<std::string>{"keep.voc"});
}

}  // namespace
