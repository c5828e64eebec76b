#include "voicelib/edit_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "voicelib/editops.h"
#include "voicelib/menu.h"

namespace {

using Samples = std::vector<std::int8_t>;

// Both signs, loud and quiet samples: something for every operation to change.
Samples test_sound() {
    Samples s(200);
    for (int k = 0; k < 200; ++k) s[k] = static_cast<std::int8_t>((k * 37) % 251 - 125);
    return s;
}

// The programs, and the test tool that the black-box edit tests compare them with, both run
// the table's operation: so each key is checked here against the library's own call.
TEST(EditCommands, EachKeyRunsItsOperationWithTheNumbersAsAsked) {
    struct Case {
        char key;
        std::int16_t first, second;  // the numbers as the dialogue asks for them
        std::function<std::uint16_t(std::int8_t*, std::uint16_t)> library;
    };
    const auto whole = [](void (*op)(std::int8_t*, std::uint16_t)) {
        return [op](std::int8_t* s, std::uint16_t n) {
            op(s, n);
            return n;
        };
    };
    const Case cases[] = {
        {'a', 0, 0, whole(high_pass_filter)},
        {'b', 3, 2,
         [](std::int8_t* s, std::uint16_t n) {
             volume_extension(s, n, 3, 2);
             return n;
         }},
        {'c', 0, 0, whole(binary_operation)},
        {'d', 0, 0, whole(contrast_enhancement)},
        {'e', 0, 0, whole(delete_small_energy)},
        {'f', 0, 0, whole(reverse_voice)},
        {'g', 50, 30,
         [](std::int8_t* s, std::uint16_t n) {  // ratio 50 %, delay 30
             echo_voice(s, n, 50, 30);
             return n;
         }},
        {'h', 0, 0, whole(fade_voice)},
        {'j', 10, 150, [](std::int8_t* s, std::uint16_t n) { return cut_voice(s, n, 10, 150); }},
    };
    for (const Case& c : cases) {
        const EDIT_COMMAND* command = find_edit_command(c.key);
        ASSERT_NE(command, nullptr) << c.key;
        ASSERT_NE(command->operation, nullptr) << c.key;
        Samples want = test_sound(), got = test_sound();
        const std::uint16_t want_count = c.library(want.data(), 200);
        std::int16_t ii = 0, jj = 0;
        place_answers(*command, c.first, c.second, ii, jj);
        EXPECT_EQ(command->operation(got.data(), 200, ii, jj), want_count) << c.key;
        EXPECT_EQ(got, want) << c.key;
    }
    // Key i only plays: it has no operation on the sound.
    ASSERT_NE(find_edit_command('i'), nullptr);
    EXPECT_EQ(find_edit_command('i')->operation, nullptr);
}

struct Ran {
    std::string what;
};

// Every code a key can give, each as the signed 8-bit value main reads: only the program's
// keys and a to j run a command; codes of 128 or more run nothing, whatever their low 7 bits.
TEST(EditCommands, MenuRunsOnlyTheCommandOfTheKey) {
    const MENU_ENTRY<Ran> own[] = {
        {'1', "1. One\n", [](Ran& r) { r.what = "1"; }},
        {'2', "2. Two\n", [](Ran& r) { r.what = "2"; }},
    };
    const MENU<Ran> menu{own, [](Ran& r, const EDIT_COMMAND& command) {
                             r.what = std::string("edit ") + command.key;
                         }};
    for (int code = 0; code < 256; ++code) {
        Ran ran;
        dispatch_key(ran, static_cast<std::int8_t>(code), menu);
        std::string want;
        if (code == '1' || code == '2') want = std::string(1, static_cast<char>(code));
        if (code >= 'a' && code <= 'j') want = std::string("edit ") + static_cast<char>(code);
        EXPECT_EQ(ran.what, want) << "code " << code;
    }
}

}  // namespace
