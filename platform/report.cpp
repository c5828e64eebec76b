#include "platform/report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/conio/conio.h"

namespace platform {
namespace {

constexpr const char* default_name = "voice";

std::string& name() {
    static std::string n = default_name;
    return n;
}

void add_octal(std::string& out, unsigned char c) {
    out += '\\';
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The C escapes: \a \b \t \n \v \f \r (bytes 7 to 13) and the backslash.
        if ((c >= '\a' && c <= '\r') || c == '\\') {
            out += '\\';
            out += c == '\\' ? '\\' : "abtnvfr"[c - '\a'];
            continue;
        }
        if (c < 0x20 || c == 0x7f) {
            add_octal(out, c);
        } else if (c == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // U+0080 to U+009F: a terminal may take them as controls (CSI is U+009B).
            add_octal(out, c);
            add_octal(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

const char* program_name() {
    return name().c_str();
}

void set_program_name(const char* program) {
    name() = program != nullptr ? program : default_name;
}

void report(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string message;
    if (size > 0) {
        message.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(message.data(), message.size(), format, again);
        message.pop_back();  // the terminating zero
    }
    va_end(again);
    std::string line = shown(name()) + ": " + shown(message) + '\n';
    conio::note_message(line);
    // One write, so that a line is never interleaved with other output on standard error.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace platform
