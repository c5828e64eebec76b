#include <gtest/gtest.h>

#include <climits>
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

}  // namespace
