/*
 * Checks the two exporters, which both write voc.m in the current directory, and the zero-crossing
 * counter. The export tests enter a temporary directory first, because the exporters take no path,
 * and then compare the whole file byte for byte. Console output is captured where a message, or
 * its absence, is part of the result. The counter is a pure calculation, checked on small tables
 * and one long sound.
 */
#include "voicelib/exports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/voc_test_support.h"

namespace {

using test_support::ConsoleCapture;
using test_support::InDirectory;
using test_support::read_text;
using test_support::TempDir;

// What follows the samples in the script, the same for every sound, empty ones included.
const std::string closing =
    "];\nplot(voc) \nsound(voc,8000) \ny=fft(voc);\ny=y.*conj(y);\nfigure \nplot(y);\n";

TEST(ExportMatlab, WritesTheScriptInTheCurrentDirectory) {
    TempDir dir;
    InDirectory in(dir.path());
    const std::int8_t samples[] = {5, -3, 0, -128, 127};
    ConsoleCapture console;
    export_matlab(samples, 5);
    EXPECT_EQ(read_text("voc.m"), " voc= [ \n 5\n -3\n 0\n -128\n 127\n" + closing);
    // Exporting nothing over the five-sample file shows that the old samples are dropped and the
    // script's frame is still written.
    export_matlab(samples, 0);
    EXPECT_EQ(read_text("voc.m"), " voc= [ \n" + closing);  // eight lines
    EXPECT_EQ(console.text(), "");
}

TEST(ExportText, WritesOneLinePerSample) {
    TempDir dir;
    InDirectory in(dir.path());
    const std::int8_t samples[] = {5, -3, 0, -128, 127};
    export_text(samples, 5);
    EXPECT_EQ(read_text("voc.m"), " 5\n -3\n 0\n -128\n 127\n");
    export_text(samples, 0);
    // An empty sound still leaves a file, cut to zero bytes.
    EXPECT_TRUE(std::filesystem::exists("voc.m"));
    EXPECT_EQ(std::filesystem::file_size("voc.m"), 0u);
}

TEST(Exports, EachReplacesWhatTheOtherWrote) {
    TempDir dir;
    InDirectory in(dir.path());
    const std::int8_t samples[] = {1, -1};
    export_matlab(samples, 2);
    // The text is shorter than the script it replaces, so a file not truncated would keep the
    // script's tail.
    export_text(samples, 2);
    EXPECT_EQ(read_text("voc.m"), " 1\n -1\n");
    export_matlab(samples, 2);
    EXPECT_EQ(read_text("voc.m"), " voc= [ \n 1\n -1\n" + closing);
    EXPECT_TRUE(test_support::other_entries(dir.path(), {"voc.m"}).empty());
}

TEST(Exports, AFileThatCannotBeWrittenSaysSoOnce) {
    TempDir dir;
    const std::int8_t samples[] = {1, 2};
    {  // voc.m is a directory: it stays one, and nothing else is left behind.
        InDirectory in(dir.path());
        std::filesystem::create_directory("voc.m");
        ConsoleCapture console;
        export_matlab(samples, 2);
        // Each failing call reports for itself, hence two identical lines below.
        export_text(samples, 2);
        EXPECT_EQ(console.text(), "Cannot write voc.m.\nCannot write voc.m.\n");
        EXPECT_TRUE(std::filesystem::is_directory("voc.m"));
        EXPECT_TRUE(test_support::other_entries(dir.path(), {"voc.m"}).empty());
    }
    {  // The current directory has been removed.
        const std::filesystem::path gone = dir.path() / "gone";
        std::filesystem::create_directory(gone);
        InDirectory in(gone);
        // Removed only after it was entered, so creating voc.m by relative name has to fail.
        std::filesystem::remove(gone);
        ConsoleCapture console;
        export_text(samples, 2);
        EXPECT_EQ(console.text(), "Cannot write voc.m.\n");
    }
}

TEST(CountZcr, CountsSignChangesWithZeroAsPositive) {
    struct Case {
        std::vector<std::int8_t> samples;
        std::int32_t count;
    };
    // In the first case the signs run + - + + - +, which gives 4 changes; -1 to 0 counts as one, 0
    // to 5 does not.
    const Case cases[] = {
        {{5, -3, 0, 0, -1, 2}, 4}, {{}, 0},      {{-7}, 0},        {{0, 0, 0}, 0},
        {{-1, -5, -128}, 0},       {{-1, 0}, 1}, {{0, 5, 127}, 0}, {{-128, 127, -128}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(count_zcr(c.samples.data(), static_cast<std::uint16_t>(c.samples.size())),
                  c.count);
}

TEST(CountZcr, CountsAbove32767) {
    std::vector<std::int8_t> sound(40000);
    // Signs alternate, so each of the 39999 neighbouring pairs is a change, more than a signed
    // 16-bit count could hold.
    for (std::size_t k = 0; k < sound.size(); ++k) sound[k] = k % 2 ? -1 : 1;
    EXPECT_EQ(count_zcr(sound.data(), 40000), 39999);
}

}  // namespace
