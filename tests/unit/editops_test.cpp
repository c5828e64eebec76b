/*
 * Runs the sound operations on small sample buffers and compares every resulting sample with
 * values worked out by hand. Short cases sit in tables of input and expected output, which one
 * parameterised test body feeds to the operation in place. Sounds of 40000 samples then repeat the
 * main operations where positions no longer fit a signed 16-bit number. Cutting has its own tests
 * because it returns a new count, and the last test follows the shared sample rate into a saved
 * file.
 */
#include "voicelib/editops.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/voc_test_support.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"
#include "voicelib/vocfile.h"

namespace {

using Samples = std::vector<std::int8_t>;

// The limit is the same on both sides, so -126 becomes -125 although a signed byte could hold it.
// The 32-bit extremes show that the limit is applied before any narrowing.
TEST(SaturateSample, LimitsToPlusMinus125) {
    const std::pair<std::int32_t, int> cases[] = {
        {INT32_MIN, -125}, {-1000, -125}, {-126, -125}, {-125, -125}, {0, 0},
        {-7, -7},          {125, 125},    {126, 125},   {190, 125},   {INT32_MAX, 125}};
    for (const auto& [in, out] : cases) EXPECT_EQ(saturate_sample(in), out) << in;
}

// Operations with further numbers are wrapped in a lambda, so that each fits the one signature of
// samples and count.
struct OpCase {
    std::string name;
    std::function<void(std::int8_t*, std::uint16_t)> op;
    Samples in;
    Samples out;
};

// A case prints as its name, so the test's name stays short and the same from run to run.
void PrintTo(const OpCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own; it is the name that ties the one test body to both tables below.
class EditOp : public testing::TestWithParam<OpCase> {};

// Every operation runs on the case's samples followed by a guard byte that is not part of the
// sound and must stay as it was.
TEST_P(EditOp, GivesTheStatedSamples) {
    const OpCase& c = GetParam();
    constexpr std::int8_t guard = 0x5A;
    // The operation works on a copy, since the parameter is const. The guard also keeps the buffer
    // from being empty, so the empty cases still pass a valid pointer with a count of 0.
    Samples buffer = c.in;
    buffer.push_back(guard);
    c.op(buffer.data(), static_cast<std::uint16_t>(c.in.size()));
    EXPECT_EQ(buffer.back(), guard);
    buffer.pop_back();
    EXPECT_EQ(buffer, c.out);
}

// Scales by a / b, cut toward zero: with 3 and 2, 7 gives 21 / 2 = 10 and -7 gives -10.
auto volume(std::int16_t a, std::int16_t b) {
    return [a, b](std::int8_t* s, std::uint16_t n) { volume_extension(s, n, a, b); };
}
// The ratio is in percent and the delay in samples: with 50 and 2, the third sample of 100, 0, 10
// becomes 10 + 50 = 60.
auto echo(std::int16_t ratio, std::uint16_t delay) {
    return [ratio, delay](std::int8_t* s, std::uint16_t n) { echo_voice(s, n, ratio, delay); };
}

// The high pass takes 0.9 of each sample from the one after it: 20, 10, 0 gives 10 - 18 = -8, then
// 0 - 9 = -9, and the last sample stays for want of a successor. Equal volume numbers still limit
// -128 to -125, while a divisor of zero leaves even -128 untouched.
INSTANTIATE_TEST_SUITE_P(
    Amplitude, EditOp,
    testing::Values(
        OpCase{"HighPass", high_pass_filter, {20, 10, 0}, {-8, -9, 0}},
        OpCase{"HighPassSaturates", high_pass_filter, {-100, 100}, {125, 100}},
        // 10 - 0.9 x 10 is 1 in 64-bit arithmetic (0 with a fused or extended product).
        OpCase{"HighPass64Bit", high_pass_filter, {10, 10}, {1, 10}},
        OpCase{"HighPassOneSample", high_pass_filter, {7}, {7}},
        OpCase{"HighPassEmpty", high_pass_filter, {}, {}},
        OpCase{"VolumeThreeHalves", volume(3, 2), {100, 7, -7, 0}, {125, 10, -10, 0}},
        OpCase{"VolumeDoubleSaturates", volume(2, 1), {100, -100}, {125, -125}},
        OpCase{"VolumeEqual", volume(-9, -9), {-128, 5, 127}, {-125, 5, 125}},
        OpCase{"VolumeInverts", volume(1, -1), {5, -128, 0}, {-5, 125, 0}},
        OpCase{"VolumeSilences", volume(0, 5), {5, -128}, {0, 0}},
        OpCase{"VolumeWideProduct", volume(-32768, 1), {-128, 1}, {125, -125}},
        OpCase{"VolumeDivisorZero", volume(3, 0), {5, -128, 127}, {5, -128, 127}},
        OpCase{"Binary", binary_operation, {-3, 0, 5, -128, 127}, {-125, 0, 125, -125, 125}},
        // 1.4 x 60 is 84 in 64-bit arithmetic (83 in extended precision).
        OpCase{"Contrast",
               contrast_enhancement,
               {50, -50, 51, -51, 89, 90, 92, -93, 60, -128},
               {50, -50, 71, -71, 124, 125, 125, -125, 84, -125}},
        OpCase{"DeleteSmall",
               delete_small_energy,
               {-20, -19, 0, 19, 20, -128},
               {-20, 0, 0, 0, 20, -128}}),
    [](const testing::TestParamInfo<OpCase>& param_info) { return param_info.param.name; });

// The fade multiplies sample k by (n - k) / n and cuts toward zero: 127 x 2 / 3 gives 84. Its
// first sample keeps full weight and is not limited, so -128 stays. An echo delay equal to or
// beyond the count changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Time, EditOp,
    testing::Values(
        OpCase{"ReverseOdd", reverse_voice, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
        OpCase{"ReverseEven", reverse_voice, {1, 2, 3, 4}, {4, 3, 2, 1}},
        OpCase{"ReverseOne", reverse_voice, {9}, {9}},
        OpCase{"ReverseEmpty", reverse_voice, {}, {}},
        OpCase{"Echo", echo(50, 2), {100, 0, 10, 0}, {100, 0, 60, 0}},
        // One echo taken from the sound as it was, not a chain of echoes.
        OpCase{"EchoNotChained", echo(100, 1), {10, 0, 0}, {10, 10, 0}},
        OpCase{"EchoDelayZero", echo(100, 0), {30, -30, 100}, {60, -60, 125}},
        OpCase{"EchoInverted", echo(-100, 1), {50, 50, -20}, {50, 0, -70}},
        OpCase{"EchoLouder", echo(300, 1), {100, 0}, {100, 125}},
        OpCase{"EchoDelayIsCount", echo(50, 3), {10, 20, 30}, {10, 20, 30}},
        OpCase{"EchoDelayBeyondCount", echo(50, 65535), {10, 20, 30}, {10, 20, 30}},
        OpCase{"EchoEmpty", echo(50, 0), {}, {}},
        OpCase{"Fade", fade_voice, {100, 100, 100, 100}, {100, 75, 50, 25}},
        OpCase{"FadeNegative", fade_voice, {-100, -100, -100, -100}, {-100, -75, -50, -25}},
        OpCase{"FadeTruncates", fade_voice, {-128, 127, 127}, {-128, 84, 42}},
        OpCase{"FadeEmpty", fade_voice, {}, {}}),
    [](const testing::TestParamInfo<OpCase>& param_info) { return param_info.param.name; });

// Long sounds reach positions above 32767, which must behave like any other.
TEST(EditOpsLong, EchoChangesEverySampleFromTheDelayOn) {
    Samples sound(40000, 10);
    echo_voice(sound.data(), 40000, 50, 100);
    for (std::size_t k = 0; k < sound.size(); ++k) ASSERT_EQ(sound[k], k < 100 ? 10 : 15) << k;
}

TEST(EditOpsLong, FadeNeverGrowsForAConstantSound) {
    Samples sound(40000, 100);
    fade_voice(sound.data(), 40000);
    EXPECT_EQ(sound[0], 100);
    EXPECT_EQ(sound[20000], 50);
    EXPECT_EQ(sound[39999], 0);
    for (std::size_t k = 1; k < sound.size(); ++k) ASSERT_LE(sound[k], sound[k - 1]) << k;
}

TEST(EditOpsLong, ReverseTwiceRestoresAndEndsSwap) {
    Samples sound(40000);
    // The k / 200 term breaks the 256-sample repeat of k * 31, so that a sample moved from the
    // wrong place is less likely to match by chance.
    for (std::size_t k = 0; k < sound.size(); ++k)
        sound[k] = static_cast<std::int8_t>(k * 31 + k / 200);
    Samples work = sound;
    reverse_voice(work.data(), 40000);
    EXPECT_EQ(work.front(), sound.back());
    // Position p ends up at 39999 - p, here 35000 at 4999.
    EXPECT_EQ(work[39999 - 35000], sound[35000]);
    reverse_voice(work.data(), 40000);
    EXPECT_EQ(work, sound);
}

TEST(EditOpsLong, HighPassRunsOverTheWholeSound) {
    Samples sound(40000, 0);
    sound[39999] = 50;
    high_pass_filter(sound.data(), 40000);
    EXPECT_EQ(sound[39998], 50);  // x[39999] - 0.9 x[39998]
    EXPECT_EQ(sound[39999], 50);
}

// The low bound is kept and the high one is not: 2 and 5 keep samples 2, 3 and 4, moved to the
// front, and return 3. Samples behind the new count stay as they were. Refused bounds return the
// old count and change nothing.
TEST(CutVoice, KeepsTheSamplesBetweenTheBounds) {
    struct Case {
        std::uint16_t low, high, count;
        std::uint16_t result;
        Samples head;  // the first samples afterwards
    };
    const Samples ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {2, 5, 10, 3, {2, 3, 4, 3, 4, 5, 6, 7, 8, 9}},
        {4, 4, 10, 0, ten},
        {0, 10, 10, 10, ten},
        {9, 10, 10, 1, {9, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // Refused: low above high, high beyond the count.
        {5, 2, 10, 10, ten},
        {0, 11, 10, 10, ten},
        {11, 12, 10, 10, ten},
    };
    for (const Case& c : cases) {
        Samples buffer = ten;
        buffer.push_back(77);  // guard
        EXPECT_EQ(cut_voice(buffer.data(), c.count, c.low, c.high), c.result)
            << c.low << "," << c.high;
        EXPECT_EQ(Samples(buffer.begin(), buffer.begin() + 10), c.head) << c.low << "," << c.high;
        EXPECT_EQ(buffer[10], 77);
    }
}

TEST(CutVoice, BoundsAbove32767) {
    Samples sound(40000);
    // A period of 97 gives values from 0 to 96, which fit a signed byte; the first kept sample
    // must be 35000 % 97 = 80.
    for (std::size_t k = 0; k < sound.size(); ++k) sound[k] = static_cast<std::int8_t>(k % 97);
    EXPECT_EQ(cut_voice(sound.data(), 40000, 35000, 40000), 5000);
    for (std::size_t k = 0; k < 5000; ++k)
        ASSERT_EQ(sound[k], static_cast<std::int8_t>((35000 + k) % 97));
}

TEST(ChangeRate, ALaterSaveWritesTheRateByteOfTheNewRate) {
    test_support::TempDir dir;
    const std::string name = dir.file("rate.voc");
    changerate(11025);
    EXPECT_EQ(sample_rate, 11025);
    const std::int8_t samples[] = {0};
    save_voc(name.c_str(), samples, 1);
    // The rate is shared by the whole program, so it is set to 8000 before the assertion below,
    // which would leave the test early on failure. The file already has its rate byte by then.
    changerate(8000);
    const std::vector<std::uint8_t> bytes = test_support::read_bytes(name);
    ASSERT_EQ(bytes.size(), 34u);
    // The VOC rate byte is 256 - 1000000 / rate: 1000000 / 11025 is 90 in whole numbers, and 256 -
    // 90 = 166.
    EXPECT_EQ(bytes[30], 166);
}

}  // namespace
