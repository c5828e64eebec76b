#include "voicelib/vocfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "tests/unit/voc_test_support.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"

namespace {

using test_support::ConsoleCapture;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::VocBuilder;
using test_support::write_bytes;

constexpr std::size_t buffer_size = 40000;
constexpr std::int8_t sentinel = 0x55;
constexpr std::uint16_t old_count = 1234;
constexpr std::uint16_t old_rate = 4321;
const std::string invalid = "Invalid VOC file format.\n";
const std::string save_error = "VOC file saving error.\n";

std::string fixture(const std::string& name) {
    return std::string(VOICE_FIXTURES) + "/voc/" + name;
}

// The state a load may change, preset to values that no fixture gives.
struct Caller {
    std::vector<std::int8_t> buffer = std::vector<std::int8_t>(buffer_size, sentinel);
    std::uint16_t count = old_count;
    Caller() { sample_rate = old_rate; }
    ~Caller() { sample_rate = 8000; }

    std::uint16_t load(const std::string& name, std::string* why = nullptr) {
        return load_voc(name.c_str(), buffer.data(), &count, why);
    }
    bool untouched() const {
        return count == old_count && sample_rate == old_rate &&
               std::all_of(buffer.begin(), buffer.end(),
                           [](std::int8_t s) { return s == sentinel; });
    }
};

struct FixtureCase {
    const char* file;
    std::vector<std::int8_t> samples;  // empty: the load fails and changes nothing
    std::uint16_t rate;
    const char* message;
    const char* why = "";  // the reason for the user of a failed load
};

// A case prints as its file name, so the test's name stays short and the same from run to run.
void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.file;
}

class VocFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(VocFixture, LoadsOrFailsAsStated) {
    const FixtureCase& c = GetParam();
    Caller caller;
    ConsoleCapture console;
    std::string why = "unchanged";
    const std::uint16_t result = caller.load(fixture(c.file), &why);
    EXPECT_EQ(console.text(), c.message);
    EXPECT_EQ(why, c.why);
    if (c.samples.empty()) {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(caller.untouched());
        return;
    }
    ASSERT_EQ(result, c.samples.size());
    EXPECT_EQ(caller.count, result);
    EXPECT_EQ(sample_rate, c.rate);
    const std::vector<std::int8_t> head(caller.buffer.begin(), caller.buffer.begin() + result);
    EXPECT_EQ(head, c.samples);
    // Nothing beyond the loaded sound is written.
    EXPECT_TRUE(std::all_of(caller.buffer.begin() + result, caller.buffer.end(),
                            [](std::int8_t s) { return s == sentinel; }));
}

const std::vector<std::int8_t> s5{0, 1, -1, 127, -128};

INSTANTIATE_TEST_SUITE_P(
    Files, VocFixture,
    testing::Values(
        FixtureCase{"valid.voc", s5, 8000, ""}, FixtureCase{"offset_40.voc", s5, 8000, ""},
        FixtureCase{"other_types.voc", s5, 8000, ""},
        FixtureCase{"two_rates.voc", {2, 3, 4, -8, -7}, 10000, ""},
        FixtureCase{"continuation.voc", {2, 3, 4, -28, -27, -26, -25}, 10000, ""},
        FixtureCase{"bad_check.voc",
                    {},
                    0,
                    "Invalid VOC file format.\n",
                    "its header's check code does not match its version"},
        FixtureCase{"bad_mark.voc",
                    {},
                    0,
                    "Invalid VOC file format.\n",
                    "it does not begin with \"Creative Voice File\", so it is no VOC file"},
        FixtureCase{"short_header.voc",
                    {},
                    0,
                    "Invalid VOC file format.\n",
                    "it is shorter than a VOC file's header (26 bytes)"},
        FixtureCase{"truncated_block.voc",
                    {},
                    0,
                    "Invalid VOC file format.\n",
                    "it ends before its end byte"},
        FixtureCase{
            "no_end.voc", {}, 0, "Invalid VOC file format.\n", "it ends before its end byte"},
        FixtureCase{"short_length.voc",
                    {},
                    0,
                    "Invalid VOC file format.\n",
                    "its block of type 1 at byte 26 is malformed"},
        FixtureCase{
            "huge_length.voc", {}, 0, "Invalid VOC file format.\n", "it ends before its end byte"},
        FixtureCase{"offset_past_end.voc",
                    {},
                    0,
                    "Invalid VOC file format.\n",
                    "it ends before its end byte"},
        FixtureCase{"no_samples.voc", {}, 0, "", "it holds no sound"},
        // With no sound-data block before them, continuation blocks are read as
        // unsigned 8-bit and leave the rate as it was.
        FixtureCase{"continuation_only.voc", {2, 3, -28}, old_rate, ""},
        FixtureCase{"pcm16_continued.voc", {0, 1, -1, 127, -128, 2}, 22222, ""},
        FixtureCase{"packed_adpcm4.voc",
                    {},
                    0,
                    "Invalid VOC file format.\nOnly 8-bit and 16-bit PCM, mono or "
                    "stereo, is read; this file holds 4-bit ADPCM.\n",
                    "it holds 4-bit ADPCM; only 8-bit and 16-bit PCM, mono or stereo, "
                    "is read"},
        FixtureCase{"does_not_exist.voc", {}, 0, "", "No such file or directory"}),
    [](const testing::TestParamInfo<FixtureCase>& param_info) {
        std::string name = param_info.param.file;
        return name.substr(0, name.find('.'));
    });

TEST(VocLoad, EverySignatureByteIsChecked) {
    TempDir dir;
    for (std::size_t i = 0; i < 20; ++i) {
        VocBuilder voc;
        voc.sound(131, {1, 2, 3}).end();
        voc.bytes()[i] ^= 0x01;
        write_bytes(dir.file("f.voc"), voc.bytes());
        Caller caller;
        ConsoleCapture console;
        EXPECT_EQ(caller.load(dir.file("f.voc")), 0) << "byte " << i;
        EXPECT_EQ(console.text(), invalid) << "byte " << i;
        EXPECT_TRUE(caller.untouched()) << "byte " << i;
    }
}

TEST(VocLoad, RateBytesFollowTheFormula) {
    struct Case {
        std::uint8_t sr;
        std::uint16_t rate;
    };
    // 1000000 / (256 - sr); 240 is the highest byte whose rate fits 16 bits.
    const Case cases[] = {{131, 8000}, {156, 10000}, {166, 11111},
                          {1, 3921},   {0, 3906},    {240, 62500}};
    TempDir dir;
    for (const Case& c : cases) {
        VocBuilder voc;
        voc.sound(c.sr, {128}).end();
        write_bytes(dir.file("f.voc"), voc.bytes());
        Caller caller;
        EXPECT_EQ(caller.load(dir.file("f.voc")), 1);
        EXPECT_EQ(sample_rate, c.rate) << "rate byte " << int(c.sr);
    }
}

TEST(VocLoad, ARateAbove16BitsIsAnInvalidFile) {
    // Rate bytes 241 to 255 stand for 66666 Hz and more, which sample_rate cannot hold; a later
    // block with such a byte spoils a file whose first block is good. A second line says why.
    TempDir dir;
    const struct {
        std::uint8_t sr;
        const char* rate;
    } bytes[] = {{241, "66666"}, {248, "125000"}, {255, "1000000"}};
    for (const auto [sr, rate] : bytes) {
        for (const bool later : {false, true}) {
            VocBuilder voc;
            if (later) voc.sound(131, {1, 2, 3});
            voc.sound(sr, {128}).end();
            write_bytes(dir.file("f.voc"), voc.bytes());
            Caller caller;
            ConsoleCapture console;
            EXPECT_EQ(caller.load(dir.file("f.voc")), 0) << "rate byte " << int(sr);
            EXPECT_EQ(console.text(), invalid + "The file's rate is " + rate +
                                          " Hz; a VOC file loads at 3906 to 62500 Hz.\n")
                << "rate byte " << int(sr);
            EXPECT_TRUE(caller.untouched()) << "rate byte " << int(sr);
        }
    }
}

// What a reader of other sound files asks first: the load's refusal of a VOC file, in one line,
// for what the load refuses but its rate alone; nothing for what it reads or is no VOC file.
TEST(VocRefusal, SaysWhatTheLoadSaysInOneLine) {
    TempDir dir;
    write_bytes(dir.file("fast.voc"), VocBuilder().sound(248, {128}).end().bytes());
    const struct {
        std::string file, refusal;
    } cases[] = {
        {fixture("packed_adpcm4.voc"),
         "Invalid VOC file format. Only 8-bit and 16-bit PCM, mono or stereo, is read; this file "
         "holds 4-bit ADPCM."},
        {fixture("bad_check.voc"), "Invalid VOC file format."},
        {fixture("offset_past_end.voc"), "Invalid VOC file format."},
        {fixture("valid.voc"), ""},
        {fixture("no_samples.voc"), ""},
        {fixture("bad_mark.voc"), ""},  // no VOC file by its signature
        {fixture("does_not_exist.voc"), ""},
        {dir.file("fast.voc"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(voc_refusal(c.file), c.refusal) << c.file;
}

TEST(VocLoad, OnlyARegularFileIsRead) {
    // A FIFO with no writer would block an ordinary open; a directory opens and then fails to
    // read. Each fails at once, silently, whether named directly or through a link.
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("dir.voc"));
    std::filesystem::create_symlink(dir.file("fifo"), dir.file("fifo_link.voc"));
    std::filesystem::create_symlink(fixture("valid.voc"), dir.file("valid_link.voc"));
    for (const std::string& name : {dir.file("fifo"), dir.file("fifo_link.voc"),
                                    dir.file("dir.voc"), std::string("/dev/null")}) {
        Caller caller;
        ConsoleCapture console;
        EXPECT_EQ(caller.load(name), 0) << name;
        EXPECT_EQ(console.text(), "") << name;
        EXPECT_TRUE(caller.untouched()) << name;
    }
    Caller caller;
    EXPECT_EQ(caller.load(dir.file("valid_link.voc")), 5);  // a link to a regular file is read
}

TEST(VocLoad, StopsAtFortyThousandSamplesAndStillWalksLaterBlocks) {
    std::vector<std::uint8_t> first(40010);
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i * 7);
    VocBuilder voc;
    // The later sound-data block finds no room but sets the rate; the continuation adds nothing.
    voc.sound(131, first).block(2, {1, 2, 3}).sound(156, {9, 9}).end();
    TempDir dir;
    write_bytes(dir.file("long.voc"), voc.bytes());
    Caller caller;
    ASSERT_EQ(caller.load(dir.file("long.voc")), 40000);
    EXPECT_EQ(caller.count, 40000);
    EXPECT_EQ(sample_rate, 10000);
    for (std::size_t i = 0; i < 40000; ++i)
        ASSERT_EQ(caller.buffer[i], static_cast<std::int8_t>(first[i] + 128)) << i;
}

TEST(VocLoad, ContinuationBlocksFillUpToTheLimit) {
    VocBuilder voc;
    voc.sound(131, std::vector<std::uint8_t>(39998, 128)).block(2, {200, 201, 202, 203}).end();
    TempDir dir;
    write_bytes(dir.file("f.voc"), voc.bytes());
    Caller caller;
    ASSERT_EQ(caller.load(dir.file("f.voc")), 40000);
    EXPECT_EQ(caller.buffer[39998], 72);
    EXPECT_EQ(caller.buffer[39999], 73);
}

// Rates and the rate bytes written for them: 256 - 1000000 / rate, from 3892 Hz (byte 0) to
// 62500 Hz (byte 240). A rate beyond them would give a byte that a load refuses (below 3892 Hz
// it wraps to 255 and down, above 62500 Hz it is 241 and up), so it is not saved (sr 0,
// read_back 0).
struct RateCase {
    std::uint16_t rate;
    std::uint8_t sr;
    std::uint16_t read_back;
};
const RateCase rate_cases[] = {
    {8000, 131, 8000}, {10000, 156, 10000}, {11025, 166, 11111}, {3907, 1, 3921},
    {3900, 0, 3906},   {3892, 0, 3906},     {62500, 240, 62500}, {44100, 234, 45454},
    {3891, 0, 0},      {62501, 0, 0},       {64000, 0, 0},       {65535, 0, 0},
    {1, 0, 0}};

TEST(VocSave, WritesTheHeaderBlockSamplesAndEndByte) {
    TempDir dir;
    const std::string name = dir.file("out.voc");
    for (const RateCase& c : rate_cases) {
        sample_rate = c.rate;
        const std::int8_t samples[] = {0, 1, -1, 127, -128};
        if (c.read_back == 0) {
            std::filesystem::remove(name);
            ConsoleCapture console;
            save_voc(name.c_str(), samples, 5);
            EXPECT_EQ(console.text(), save_error) << "rate " << c.rate;
            EXPECT_FALSE(std::filesystem::exists(name)) << "rate " << c.rate;
            continue;
        }
        save_voc(name.c_str(), samples, 5);
        const std::vector<std::uint8_t> bytes = read_bytes(name);
        ASSERT_EQ(bytes.size(), 33u + 5);
        const std::string mark(bytes.begin(), bytes.begin() + 20);
        EXPECT_EQ(mark, std::string(CREATIVE_MARK, 20));
        const std::vector<std::uint8_t> rest(bytes.begin() + 20, bytes.end());
        const std::vector<std::uint8_t> expected{0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11,
                                                 0x01, 0x07, 0x00, 0x00, c.sr, 0x00,
                                                 128,  129,  127,  255,  0,    0x00};
        EXPECT_EQ(rest, expected) << "rate " << c.rate;
    }
    sample_rate = 8000;
}

TEST(VocSave, MatchesTheHandMadeFixtures) {
    // Also replaces a longer file of the same name completely.
    TempDir dir;
    const std::string name = dir.file("out.voc");
    write_bytes(name, std::vector<std::uint8_t>(100, 0xEE));
    sample_rate = 8000;
    const std::int8_t samples[] = {0, 1, -1, 127, -128};
    save_voc(name.c_str(), samples, 5);
    EXPECT_EQ(read_bytes(name), read_bytes(fixture("valid.voc")));
    save_voc(name.c_str(), samples, 0);
    EXPECT_EQ(read_bytes(name), read_bytes(fixture("no_samples.voc")));
    EXPECT_TRUE(test_support::other_entries(dir.path(), {"out.voc"}).empty());
}

TEST(VocSave, RoundTripKeepsSamplesAndGivesTheRateOfTheRateByte) {
    std::vector<std::int8_t> sound(40000);
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<std::int8_t>(i * 13 + i / 256);
    TempDir dir;
    const std::string name = dir.file("round.voc");
    for (const RateCase& c : rate_cases) {
        if (c.read_back == 0) continue;  // not saved
        sample_rate = c.rate;
        save_voc(name.c_str(), sound.data(), 40000);
        Caller caller;
        ASSERT_EQ(caller.load(name), 40000);
        EXPECT_EQ(caller.buffer, sound);
        EXPECT_EQ(sample_rate, c.read_back) << "rate " << c.rate;
    }
}

// Runs one save in a child process whose files may grow to at most limit bytes; returns what
// the child printed, or nothing when it did not end normally.
std::optional<std::string> save_with_file_limit(const std::string& name, rlim_t limit) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::string text;
        conio::set_output_hook([&text](std::string_view t, bool) {
            text.append(t);
            return false;
        });
        const std::vector<std::int8_t> sound(1000, 5);
        save_voc(name.c_str(), sound.data(), 1000);
        const ssize_t written = ::write(pipe_fds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char chunk[256];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

TEST(VocSave, FailuresSayOneLineAndLeaveTheOldFile) {
    TempDir dir;
    const std::string name = dir.file("keep.voc");
    const std::vector<std::uint8_t> old = read_bytes(fixture("two_rates.voc"));
    write_bytes(name, old);
    const std::int8_t samples[] = {1, 2, 3};

    {  // A rate of 0 has no rate byte.
        sample_rate = 0;
        ConsoleCapture console;
        save_voc(name.c_str(), samples, 3);
        EXPECT_EQ(console.text(), save_error);
        sample_rate = 8000;
    }
    EXPECT_EQ(read_bytes(name), old);

    // A write that falls short half way.
    EXPECT_EQ(save_with_file_limit(name, 500), save_error);
    EXPECT_EQ(read_bytes(name), old);
    EXPECT_TRUE(test_support::other_entries(dir.path(), {"keep.voc"}).empty());

    {  // A directory of that name, and a directory that does not exist.
        std::filesystem::create_directory(dir.file("sub"));
        ConsoleCapture console;
        save_voc(dir.file("sub").c_str(), samples, 3);
        save_voc(dir.file("missing/x.voc").c_str(), samples, 3);
        save_voc("", samples, 3);
        EXPECT_EQ(console.text(), save_error + save_error + save_error);
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("sub")));
        EXPECT_TRUE(test_support::other_entries(dir.path(), {"keep.voc", "sub"}).empty());
    }
}

TEST(VocSave, AWriteWithinTheFileLimitSucceeds) {
    // The same child with room to spare: proves the failure above comes from the short write.
    TempDir dir;
    const std::string name = dir.file("ok.voc");
    EXPECT_EQ(save_with_file_limit(name, 1 << 20), "");
    EXPECT_EQ(read_bytes(name).size(), 33u + 1000);
}

}  // namespace
