// The terminal's escape sequences and the PC key codes they become, and when the bytes after an
// Esc make a whole key.
#include "platform/conio/escape_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct EscapeCase {
    const char* key;
    const char* sent;  // what the terminal sends after the Esc
    std::vector<std::uint8_t> codes;
};

// The keys as a terminal under tmux sends them (xterm's sequences), then the other forms of
// the same keys, and the PC codes a program reads for each: 0 and the BIOS scan code.
TEST(EscapeKeys, SequencesBecomeThePcCodes) {
    const EscapeCase cases[] = {
        {"F1", "OP", {0, 0x3B}},
        {"F2", "OQ", {0, 0x3C}},
        {"F3", "OR", {0, 0x3D}},
        {"F4", "OS", {0, 0x3E}},
        {"F5", "[15~", {0, 0x3F}},
        {"F6", "[17~", {0, 0x40}},
        {"F7", "[18~", {0, 0x41}},
        {"F8", "[19~", {0, 0x42}},
        {"F9", "[20~", {0, 0x43}},
        {"F10", "[21~", {0, 0x44}},
        {"F11", "[23~", {0, 0x85}},
        {"F12", "[24~", {0, 0x86}},
        {"Up", "[A", {0, 0x48}},
        {"Down", "[B", {0, 0x50}},
        {"Right", "[C", {0, 0x4D}},
        {"Left", "[D", {0, 0x4B}},
        {"Up, application cursor mode", "OA", {0, 0x48}},
        {"Down, application cursor mode", "OB", {0, 0x50}},
        {"Right, application cursor mode", "OC", {0, 0x4D}},
        {"Left, application cursor mode", "OD", {0, 0x4B}},
        {"Home", "[1~", {0, 0x47}},
        {"End", "[4~", {0, 0x4F}},
        {"PgUp", "[5~", {0, 0x49}},
        {"PgDn", "[6~", {0, 0x51}},
        {"Insert", "[2~", {0, 0x52}},
        {"Delete", "[3~", {0, 0x53}},
        {"Shift-F5", "[15;2~", {0, 0x58}},
        {"Ctrl-Up", "[1;5A", {0, 0x8D}},
        {"Esc alone", "", {27}},
        {"Alt-a", "a", {0, 0x1E}},
        {"Alt-X", "X", {0, 0x2D}},
        {"Alt-1", "1", {0, 0x78}},
        // The same keys as other terminals send them, and the other modifiers.
        {"Home, xterm", "[H", {0, 0x47}},
        {"End, xterm", "OF", {0, 0x4F}},
        {"Home, rxvt", "[7~", {0, 0x47}},
        {"End, rxvt", "[8~", {0, 0x4F}},
        {"F1, old xterm", "[11~", {0, 0x3B}},
        {"F4, old xterm", "[14~", {0, 0x3E}},
        {"Ctrl-F1", "[1;5P", {0, 0x5E}},
        {"Alt-F10", "[21;3~", {0, 0x71}},
        {"Shift-F12", "[24;2~", {0, 0x88}},
        {"Ctrl-Left", "[1;5D", {0, 0x73}},
        {"Ctrl-PgUp", "[5;5~", {0, 0x84}},
        {"Ctrl-End", "[1;5F", {0, 0x75}},
        // A sequence no PC key has, or one cut short, runs nothing.
        {"unknown final byte", "[1;5Z", {0, 0}},
        {"unknown number", "[99~", {0, 0}},
        {"cut short", "[1;", {0, 0}},
        {"CSI alone", "[", {0, 0}},
        {"SS3 alone", "O", {0, 0}},
        {"unknown SS3 key", "Oa", {0, 0}},
        {"Alt with no PC key", ",", {0, 0}},
        {"number past 1000", "[99999~", {0, 0}},
        {"final byte past the 16 read", "[0000000000000024~", {0, 0}},
        // The other modifiers and their mixes: a key has a code of its own for Shift, Ctrl or
        // Alt alone, and reads as the plain key otherwise.
        {"Alt-0", "0", {0, 0x81}},
        {"Shift-F1", "[1;2P", {0, 0x54}},
        {"Alt-F1", "[1;3P", {0, 0x68}},
        {"Ctrl-F12", "[24;5~", {0, 0x8A}},
        {"Alt-F11", "[23;3~", {0, 0x8B}},
        {"Ctrl-PgDn", "[6;5~", {0, 0x76}},
        {"Ctrl-Home", "[1;5H", {0, 0x77}},
        {"Ctrl-Delete", "[3;5~", {0, 0x53}},
        {"Alt-Up", "[1;3A", {0, 0x48}},
        {"Ctrl-Shift-Up", "[1;6A", {0, 0x48}},
        // What the decoder steps over: parameters past the second, bytes that are neither a
        // digit, ';' nor a final byte, and a missing first parameter.
        {"third parameter", "[1;5;9A", {0, 0x8D}},
        {"intermediate byte", "[ 1~", {0, 0x47}},
        {"no first parameter", "[;5A", {0, 0x8D}},
        {"final byte at the 16th", "[000000000000024~", {0, 0x86}},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(conio::translate_escape(c.sent), c.codes) << c.key << " (ESC " << c.sent << ")";
}

// Whether the console reads on after these bytes, or has a whole key.
TEST(EscapeKeys, ASequenceEndsAtItsFinalByteOrAfterSixteenBytes) {
    const struct {
        std::string sent;
        bool whole;
    } cases[] = {
        {"", false},
        {"a", true},
        {"[", false},  // '[' itself is in the range of final bytes
        {"O", false},
        {"[1", false},
        {"[1;", false},
        {"[1;5", false},
        {"[A", true},
        {"OP", true},
        {"[15~", true},
        {"[ ", false},
        {"[" + std::string(15, '0'), false},
        {"[" + std::string(16, '0'), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(conio::escape_complete(c.sent), c.whole) << "ESC " << c.sent;
}

}  // namespace
