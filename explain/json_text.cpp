/*
 * Turns strings and floating-point numbers into JSON text. json_string walks its input a character
 * at a time: utf8_length measures the next one, and the loop then escapes it, copies it whole or
 * writes a replacement. Float and double share one template, yet each gets the shortest digits for
 * its own type.
 */
#include "explain/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace programs {
namespace {

// The length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t utf8_length(std::string_view text) {
    // Plain char may be signed, so bytes are read as unsigned before the masks and comparisons.
    // byte(0) is read at once, so text must not be empty.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(0);
    std::size_t n = 0;
    unsigned min = 0, code = 0;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2, min = 0x80, code = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, min = 0x800, code = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, code = c & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // C0 AF decodes to 0x2F, below the 0x80 where two-byte codes begin, so this overlong form
    // gives 0. Surrogate halves are refused too.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

template <typename NUMBER>
std::string shortest(NUMBER value) {
    if (!std::isfinite(value)) return "null";
    // Room enough: a double's shortest form takes at most 24 characters, as in
    // -2.2250738585072014e-308.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("null");
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t n = utf8_length(text.substr(i));
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out + "\"";
}

std::string json_float(float value) {
    return shortest(value);
}

std::string json_double(double value) {
    return shortest(value);
}

}  // namespace programs
