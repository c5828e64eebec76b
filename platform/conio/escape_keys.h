// What a terminal sends for a key as an escape sequence, turned into the PC's key codes. Pure:
// bytes in, codes out; the console reads the bytes and queues the codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace conio {

// How many bytes after the '[' or 'O' of a sequence are read at most.
inline constexpr std::size_t max_sequence_bytes = 16;

// The modifier parameter of xterm's sequences ("ESC [1;5A" is Ctrl-Up): 1 plus Shift 1, Alt 2,
// Ctrl 4. A PC key has a code of its own for Shift, Ctrl or Alt alone; the others read as the
// plain key.
enum XtermModifier : int {
    no_modifier = 0,  // no parameter given
    modifier_shift = 2,
    modifier_alt = 3,
    modifier_ctrl = 5,
};

// Whether the bytes after an Esc make a whole key yet: an Alt key is one byte, a sequence ends
// at its final byte (0x40 to 0x7E) or after max_sequence_bytes past its '[' or 'O'.
bool escape_complete(std::string_view bytes_after_esc);

// The PC key codes of what a terminal sent after an Esc: nothing is a lone Esc (27); one byte
// other than '[' and 'O' is Alt with that key (0 and its scan code); a CSI or SS3 sequence up to
// its final byte is a function, cursor or editing key, with Shift, Alt or Ctrl as xterm encodes
// them (0 and the scan code; 0 and 0 for a sequence no PC key has).
std::vector<std::uint8_t> translate_escape(std::string_view bytes_after_esc);

}  // namespace conio
