#include "platform/report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace platform {
namespace {

constexpr const char* default_name = "voice";

std::string& name() {
    static std::string n = default_name;
    return n;
}

}  // namespace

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
    std::string line = name() + ": ";
    if (size > 0) {
        const std::size_t start = line.size();
        line.resize(start + static_cast<std::size_t>(size) + 1);
        std::vsnprintf(line.data() + start, static_cast<std::size_t>(size) + 1, format, again);
        line.pop_back();  // the terminating zero
    }
    va_end(again);
    line += '\n';
    // One write, so that a line is never interleaved with other output on standard error.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace platform
