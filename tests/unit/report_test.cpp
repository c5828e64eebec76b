/*
 * Checks two things about text that may hold control bytes: the shown form writes them as C-style
 * escapes, short or three-digit octal, while valid UTF-8 and stray high bytes pass; and a reported
 * message reaches standard error as one line behind the program name.
 */
#include "platform/report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Report, NamesAreShownAsLsBShowsThem) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"plain name.wav", "plain name.wav"},
        {"bad\x1b]0;TITLE\a\x1b[2J.wav", "bad\\033]0;TITLE\\a\\033[2J.wav"},
        {"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
        {std::string("nul\0one\x7f", 8), "nul\\000one\\177"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 stays
        {"csi\xc2\x9b"
         "2J \xc2\xa0",
         "csi\\302\\2332J \xc2\xa0"},  // C1 controls do not
        {"\xff\xc2", "\xff\xc2"},
    };
    // The expected form is the failure message, because the raw name could act on the terminal.
    for (const auto& c : cases) EXPECT_EQ(platform::shown(c.name), c.shown) << c.shown;
}

TEST(Report, AMessageStaysOneLineThatDrivesNoTerminal) {
    platform::set_program_name("prog");
    testing::internal::CaptureStderr();
    platform::report("cannot read '%s': %s", "a\nb\x1b[2J", "gone");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog: cannot read 'a\\nb\\033[2J': gone\n");
    platform::set_program_name(nullptr);
}

}  // namespace
