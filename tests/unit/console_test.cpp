#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/conio/conio.h"

namespace {

struct NumberCase {
    const char* line;
    int count;
    int matched;
    long long first;
    long long second;
};

// The answers a "%d" or "%d,%d" prompt can get, and what scanf would make of each.
TEST(NumberInput, MatchesAsScanfWould) {
    const NumberCase cases[] = {
        {"4", 1, 1, 4, -99},
        {"  -12 trailing", 1, 1, -12, -99},
        {"+7", 1, 1, 7, -99},
        {"", 1, 0, -99, -99},
        {"abc", 1, 0, -99, -99},
        {"-", 1, 0, -99, -99},
        {"3,2", 2, 2, 3, 2},
        {"3, -2", 2, 2, 3, -2},
        {"3 ,2", 2, 1, 3, -99},  // the comma must follow the first number at once
        {"3;2", 2, 1, 3, -99},
        {"3,", 2, 1, 3, -99},
        {",2", 2, 0, -99, -99},
        {"99999999999999999999999", 1, 1, LLONG_MAX, -99},
        {"-99999999999999999999999", 1, 1, -LLONG_MAX, -99},
        {"1,2,3", 2, 2, 1, 2},
    };
    for (const auto& c : cases) {
        long long v[2] = {-99, -99};
        EXPECT_EQ(conio::match_numbers(c.line, v, c.count), c.matched) << c.line;
        EXPECT_EQ(v[0], c.first) << c.line;
        EXPECT_EQ(v[1], c.second) << c.line;
    }
}

// With a look interval, a key test that finds no key queued looks at standard input at most once
// per interval: a key that comes just after a look is seen at the first test after the interval,
// not before. Without one, at once. In a child, whose standard input is a pipe of its own.
TEST(KeyLook, AKeyTestLooksForNewKeysAtMostOncePerInterval) {
    auto key_seen_after = [](int interval_ms) {
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(90);
        ::dup2(fds[0], STDIN_FILENO);
        conio::set_key_look_interval(interval_ms);
        if (bioskey(1) != 0) std::_Exit(91);  // looked: nothing there
        if (::write(fds[1], "k", 1) != 1) std::_Exit(92);
        const auto start = std::chrono::steady_clock::now();
        while (bioskey(1) == 0) {
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        std::_Exit(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() >= 40 ? 1
                                                                                               : 0);
    };
    EXPECT_EXIT(key_seen_after(50), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(key_seen_after(0), testing::ExitedWithCode(0), "");
}

}  // namespace
