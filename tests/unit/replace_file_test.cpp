#include "platform/files/replace_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/unit/temp_dir.h"

namespace {

using unit_test::TempDir;
namespace fs = std::filesystem;

std::string read_text(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

// The names in a folder, sorted: what a failure must leave as it found it.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

auto puts_text(const std::string& text) {
    return [text](std::FILE* out) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
    };
}

TEST(ReplaceFile, PutsTheNewBytesInPlaceWithNothingLeftBeside) {
    TempDir dir;
    write_text(dir.file("old.voc"), "old bytes, longer than the new ones");
    for (const std::string& name :
         {std::string("old.voc"), std::string("new.voc"), std::string(200, 'n')}) {
        SCOPED_TRACE(name);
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
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(ReplaceFile, AFailureLeavesTheOldFileAndNoTemporaryFile) {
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
    std::string* reason = nullptr;  // where the writer's own reason goes
    const auto says_why = [&reason](std::FILE*) {
        *reason = "the encoder gave up";
        return false;
    };
    const Case cases[] = {
        {"the writer refuses", "keep.voc", refuses, "the data could not be written"},
        {"the writer refuses half way", "keep.voc", half_then_refuses,
         "the data could not be written"},
        {"the writer says why", "keep.voc", says_why, "the encoder gave up"},
        {"a folder of that name", "sub", puts_text("new"), "Is a directory"},
        {"a folder that does not exist", "missing/keep.voc", puts_text("new"),
         "No such file or directory"},
        {"a file where a folder should be", "keep.voc/x.voc", puts_text("new"), "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_text(dir.file("keep.voc"), "old");
        fs::create_directory(dir.file("sub"));
        std::string error;
        reason = &error;
        EXPECT_FALSE(platform::replace_file(dir.file(c.target), c.write, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(read_text(dir.file("keep.voc")), "old");
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"keep.voc", "sub"}));
        EXPECT_TRUE(fs::is_empty(dir.file("sub")));
    }

    std::string error;
    EXPECT_FALSE(platform::replace_file("", puts_text("new"), error));
    EXPECT_EQ(error, "No such file or directory");
}

// Files may grow to at most limit bytes while it lives, and a write beyond that fails with
// EFBIG instead of raising SIGXFSZ: a full disk, for this process only.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &old_action_);
        const rlimit small{limit, old_limit_.rlim_max};  // the soft limit only, so it comes back
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_limit_);
        ::sigaction(SIGXFSZ, &old_action_, nullptr);
    }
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
    const FileSizeLimit full(limit);
    return platform::replace_file(
        target,
        [&bytes](std::FILE* out) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            return true;
        },
        error);
}

TEST(ReplaceFile, AFullDiskIsCaughtWhereverTheWriteFails) {
    TempDir dir;
    const std::string target = dir.file("keep.voc");
    write_text(target, "old");
    // Bytes the stream still holds fail at the flush; a large write fails inside the writer.
    for (const std::size_t size : {std::size_t{100}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        std::string error;
        EXPECT_FALSE(replace_within_limit(target, 50, size, error));
        EXPECT_EQ(error, std::strerror(EFBIG));
        EXPECT_EQ(read_text(target), "old");
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep.voc"});
    }
    // The same writer with room to spare: the failures above come from the limit.
    std::string error;
    EXPECT_TRUE(replace_within_limit(target, 1 << 21, 100, error)) << error;
    EXPECT_EQ(read_text(target), std::string(100, 'x'));
}

TEST(ReplaceFile, AFolderThatCannotBeWrittenKeepsItsFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    TempDir dir;
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    write_text((locked / "keep.voc").string(), "old");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(platform::replace_file((locked / "keep.voc").string(), puts_text("new"), error));
    EXPECT_EQ(error, "Permission denied");
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(read_text((locked / "keep.voc").string()), "old");
    EXPECT_EQ(names_in(locked), std::vector<std::string>{"keep.voc"});
}

}  // namespace
