// Running the peers (sox, ffmpeg, Octave) from a test: a shell command's output and status,
// quoting, and the skip of a test whose tool is not installed (a failure under CI).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace test_support {

// Output (standard output and error) and exit status of a shell command.
struct Shell {
    std::string output;
    int status = -1;
};

inline Shell run(const std::string& command) {
    Shell result;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool have(const std::string& tool) {
    return run("command -v " + tool + " >/dev/null").status == 0;
}

inline std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// A sound that uses every sample value, in an order that is not a ramp.
inline std::vector<std::int8_t> test_sound(std::size_t n) {
    std::vector<std::int8_t> sound(n);
    for (std::size_t i = 0; i < n; ++i) sound[i] = static_cast<std::int8_t>(i * 7 + i / 256);
    return sound;
}

}  // namespace test_support

#define REQUIRE_TOOL(tool)                                                     \
    do {                                                                       \
        if (!test_support::have(tool)) {                                       \
            if (std::getenv("CI") != nullptr) FAIL() << tool << " is missing"; \
            GTEST_SKIP() << tool << " is not installed";                       \
        }                                                                      \
    } while (0)
