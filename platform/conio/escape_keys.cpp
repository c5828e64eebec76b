// The PC scan codes of the keys a terminal sends as escape sequences: xterm's forms first, then
// the other forms of the same keys (rxvt's Home and End, the old xterm's F1 to F4).

#include "platform/conio/escape_keys.h"

namespace conio {

namespace {

// F1..F10 are 0x3B..0x44, shifted 0x54.., with Ctrl 0x5E.., with Alt 0x68..; F11/F12 apart.
std::uint8_t function_key_scan(int n, int modifier) {
    if (n >= 1 && n <= 10) {
        const int base = modifier == modifier_shift  ? 0x54
                         : modifier == modifier_ctrl ? 0x5E
                         : modifier == modifier_alt  ? 0x68
                                                     : 0x3B;
        return static_cast<std::uint8_t>(base + n - 1);
    }
    static constexpr std::uint8_t f11[] = {0x85, 0x87, 0x89, 0x8B};  // plain, shift, ctrl, alt
    static constexpr std::uint8_t f12[] = {0x86, 0x88, 0x8A, 0x8C};
    const int m = modifier == modifier_shift  ? 1
                  : modifier == modifier_ctrl ? 2
                  : modifier == modifier_alt  ? 3
                                              : 0;
    return n == 11 ? f11[m] : f12[m];
}

std::uint8_t cursor_key_scan(char final, int modifier) {
    const bool ctrl = modifier == modifier_ctrl;
    switch (final) {
        case 'A':
            return ctrl ? 0x8D : 0x48;
        case 'B':
            return ctrl ? 0x91 : 0x50;
        case 'C':
            return ctrl ? 0x74 : 0x4D;
        case 'D':
            return ctrl ? 0x73 : 0x4B;
        case 'H':
            return ctrl ? 0x77 : 0x47;
        case 'F':
            return ctrl ? 0x75 : 0x4F;
        case 'P':
            return function_key_scan(1, modifier);
        case 'Q':
            return function_key_scan(2, modifier);
        case 'R':
            return function_key_scan(3, modifier);
        case 'S':
            return function_key_scan(4, modifier);
        default:
            return 0;
    }
}

std::uint8_t tilde_key_scan(int code, int modifier) {
    switch (code) {
        case 1:
        case 7:
            return cursor_key_scan('H', modifier);
        case 4:
        case 8:
            return cursor_key_scan('F', modifier);
        case 2:
            return 0x52;
        case 3:
            return 0x53;
        case 5:
            return modifier == modifier_ctrl ? 0x84 : 0x49;
        case 6:
            return modifier == modifier_ctrl ? 0x76 : 0x51;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return function_key_scan(code - 10, modifier);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return function_key_scan(code - 11, modifier);
        case 23:
            return function_key_scan(11, modifier);
        case 24:
            return function_key_scan(12, modifier);
        default:
            return 0;
    }
}

std::uint8_t alt_key_scan(int c) {
    static constexpr std::uint8_t letters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (c >= 'a' && c <= 'z') return letters[c - 'a'];
    if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
    if (c == '0') return 0x81;
    return 0;
}

}  // namespace

bool escape_complete(std::string_view bytes) {
    if (bytes.empty()) return false;
    if (bytes[0] != '[' && bytes[0] != 'O') return true;
    if (bytes.size() > max_sequence_bytes) return true;
    const auto last = static_cast<unsigned char>(bytes.back());
    return bytes.size() > 1 && last >= 0x40 && last <= 0x7E;
}

std::vector<std::uint8_t> translate_escape(std::string_view bytes) {
    // Parameters are decimal numbers split by ';'; the second is xterm's modifier. Bytes that
    // are neither and no final byte are stepped over.
    if (bytes.empty()) return {27};
    const auto second = static_cast<unsigned char>(bytes[0]);
    if (second != '[' && second != 'O') return {0, alt_key_scan(second)};  // Alt with a key
    int params[4] = {0, 0, 0, 0};
    int count = 0;
    int final = -1;
    for (std::size_t i = 1; i < bytes.size() && i <= max_sequence_bytes; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= '0' && c <= '9') {
            if (count == 0) count = 1;
            params[count - 1] = params[count - 1] * 10 + (c - '0');
            if (params[count - 1] > 1000) params[count - 1] = 1000;
        } else if (c == ';') {
            if (count == 0) count = 1;
            if (count < 4) ++count;
        } else if (c >= 0x40 && c <= 0x7E) {
            final = c;
            break;
        }
    }
    const int modifier = count >= 2 ? params[1] : no_modifier;
    std::uint8_t scan = 0;
    if (final == '~')
        scan = tilde_key_scan(params[0], modifier);
    else if (final > 0)
        scan = cursor_key_scan(static_cast<char>(final), modifier);
    return {0, scan};  // an unknown sequence still arrives as two codes, so it runs nothing
}

}  // namespace conio
