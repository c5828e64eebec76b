// The card's rates and sample byte (platform/card_rates.h), and the rates at which the
// programs' sound files load: a WAV file and a type-9 VOC file at the same rate.
#include "platform/card_rates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "platform/audio/wav_files.h"
#include "tests/unit/voc_test_support.h"
#include "tests/unit/wav_files.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"
#include "voicelib/vocfile.h"

namespace {

namespace card = pc::card;

TEST(CardRates, RatesOfTimeConstants) {
    struct Case {
        int tc;
        double rate;
        std::uint32_t whole;
    };
    const Case cases[] = {{0, 3906.25, 3906},     {131, 8000, 8000},      {165, 1e6 / 91, 10989},
                          {166, 1e6 / 90, 11111}, {240, 62500, 62500},    {241, 1e6 / 15, 66666},
                          {254, 500000, 500000},  {255, 1000000, 1000000}};
    for (const Case& c : cases) {
        const auto tc = static_cast<std::uint8_t>(c.tc);
        EXPECT_EQ(card::period_us(tc), 256u - tc) << c.tc;
        EXPECT_DOUBLE_EQ(card::rate_hz(tc), c.rate) << c.tc;
        EXPECT_EQ(card::whole_rate_hz(tc), c.whole) << c.tc;
    }
    // A whole rate gives back its time constant, and the 16 bits of a program's rate hold the
    // rates up to time constant 240 and no further.
    for (int tc = 0; tc < 256; ++tc) {
        const auto t = static_cast<std::uint8_t>(tc);
        EXPECT_EQ(card::time_constant(card::whole_rate_hz(t)), t) << tc;
        EXPECT_EQ(card::whole_rate_hz(t) <= 0xFFFF, tc <= card::highest_16_bit_time_constant) << tc;
        if (tc <= card::highest_16_bit_time_constant) {
            EXPECT_EQ(rate_of_time_constant(t), card::whole_rate_hz(t)) << tc;
        }
    }
}

TEST(CardRates, TimeConstantsOfRates) {
    struct Case {
        std::uint32_t rate;
        int tc;       // the time constant of the rate, the VOC rate byte
        int nearest;  // the time constant of the nearest rate the card has
    };
    const Case cases[] = {{1, 192, 0},     // far below the lowest rate: wraps, nearest the lowest
                          {3000, 179, 0},  // 256 - 333, mod 256
                          {3906, 0, 0},
                          {3907, 1, 0},
                          {8000, 131, 131},
                          {11025, 166, 165},  // 11025 is 36 Hz from 10989, 86 from 11111
                          {4158, 16, 15},     // 8.62 Hz from 4149.38, 8.67 from 4166.67
                          {64583, 241, 240},
                          {64584, 241, 241},   // the middle is 64583.33
                          {750000, 255, 254},  // just between 500000 and 1000000: the lower one
                          {1000000, 255, 255},
                          {2000000, 0, 255},
                          {std::numeric_limits<std::uint32_t>::max(), 0, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(card::time_constant(c.rate), c.tc) << c.rate << " Hz";
        EXPECT_EQ(card::nearest_time_constant(c.rate), c.nearest) << c.rate << " Hz";
        if (c.rate <= 0xFFFF) {
            EXPECT_EQ(time_constant(static_cast<std::uint16_t>(c.rate)), c.tc) << c.rate;
        }
    }
}

TEST(CardRates, CardBytes) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        int byte;
    };
    const Case cases[] = {{0.0f, 128},         {1.0f, 255},          {-1.0f, 0},
                          {0.5f / 128, 129},   {-0.5f / 128, 127},   {0.49f / 128, 128},
                          {126.5f / 128, 255}, {126.4f / 128, 254},  {-127.5f / 128, 0},
                          {2.0f, 255},         {-2.0f, 0},           {inf, 255},
                          {-inf, 0},           {std::nanf(""), 128}, {1e30f, 255}};
    for (const Case& c : cases) EXPECT_EQ(card::card_byte(c.x), c.byte) << c.x;
    // Where adding a half could round: just short of the half, and far below it.
    const float half = 0.5f / 128;
    const float tiny = std::numeric_limits<float>::denorm_min();
    const Case near_half[] = {{std::nextafter(half, 0.0f), 128},
                              {std::nextafter(-half, 0.0f), 128},
                              {std::nextafter(1.5f / 128, 0.0f), 129},
                              {tiny, 128},
                              {-tiny, 128},
                              {-0.0f, 128},
                              {1e-20f, 128},
                              {-1e-20f, 128}};
    for (const Case& c : near_half) EXPECT_EQ(card::card_byte(c.x), c.byte) << c.x;
}

// A type-9 VOC file of unsigned 8-bit mono samples at rate.
std::vector<std::uint8_t> voc_at(std::uint32_t rate, const std::vector<std::uint8_t>& samples) {
    std::vector<std::uint8_t> body;
    for (int k = 0; k < 4; ++k) body.push_back(static_cast<std::uint8_t>(rate >> (8 * k)));
    body.insert(body.end(), {8, 1, 0, 0, 0, 0, 0, 0});
    body.insert(body.end(), samples.begin(), samples.end());
    return test_support::VocBuilder().block(9, body).end().bytes();
}

// The time constant at which a WAV file and a type-9 VOC file at rate load, -1 for one that
// does not load.
struct Loaded {
    int wav = -1;
    int voc = -1;
};
Loaded load_both(const test_support::TempDir& dir, std::uint32_t rate) {
    const std::vector<std::int8_t> sound = {10, -20,  30,  -40,  50, -60, 70, -80,
                                            90, -100, 110, -120, 0,  1,   -1, 2};
    std::vector<std::int8_t> buffer(40000);
    Loaded loaded;
    const std::string wav = dir.file("sound.wav");
    test_support::write_wav(wav, static_cast<int>(rate), SF_FORMAT_PCM_U8, sound);
    std::uint16_t wav_rate = 0;
    if (audio::load_wav(wav, buffer.data(), 40000, &wav_rate) > 0) {
        loaded.wav = card::time_constant(wav_rate);
        EXPECT_EQ(wav_rate, card::whole_rate_hz(static_cast<std::uint8_t>(loaded.wav)));
    }
    std::vector<std::uint8_t> samples;
    for (std::int8_t s : sound) samples.push_back(static_cast<std::uint8_t>(s + 128));
    const std::string voc = dir.file("sound.voc");
    test_support::write_bytes(voc, voc_at(rate, samples));
    sample_rate = 8000;
    std::uint16_t length = 0;
    test_support::ConsoleCapture console;  // a refused file's line
    if (load_voc(voc, buffer.data(), &length) > 0) {
        loaded.voc = card::time_constant(sample_rate);
        EXPECT_EQ(sample_rate, card::whole_rate_hz(static_cast<std::uint8_t>(loaded.voc)));
    }
    sample_rate = 8000;
    return loaded;
}

// At every whole rate a WAV file and a type-9 VOC file load at the nearest rate the card has,
// and where both load, at the same one. A VOC file keeps its samples as they are, so it is
// refused above the rates a program's 16 bits hold; a WAV file is converted, to 62500 Hz there.
// Files are loaded on both sides of every rate where either reader's choice changes (between
// them it stays), and at the rates just above the middle between two card rates where a rule
// that compares rates cut to whole hertz takes the next time constant up (as the WAV reader
// once did).
TEST(CardRates, WavAndVocFilesAtEveryRateLoadAtTheSameCardRate) {
    const std::map<std::uint32_t, int> near_the_middle = {
        {4158, 15},   {4301, 23},   {4357, 26},   {4376, 27},   {4415, 29},   {4535, 35},
        {4662, 41},   {4728, 44},   {4773, 46},   {4796, 47},   {4819, 48},   {4890, 51},
        {4914, 52},   {5420, 71},   {5540, 75},   {5571, 76},   {5602, 77},   {5698, 80},
        {5797, 83},   {5865, 85},   {6079, 91},   {6116, 92},   {6192, 94},   {6557, 103},
        {6689, 106},  {6734, 107},  {6826, 109},  {7326, 119},  {7380, 120},  {7435, 121},
        {7547, 123},  {7722, 126},  {7782, 127},  {8658, 140},  {8889, 143},  {9662, 152},
        {9756, 153},  {9852, 154},  {10811, 163}, {11561, 169}, {11696, 170}, {13606, 182},
        {14185, 185}, {14389, 186}, {14599, 187}, {15268, 190}, {16530, 195}, {18350, 201},
        {18693, 202}, {19049, 203}, {19419, 204}, {33908, 226}};
    const auto expected = [&](std::uint32_t rate) {
        Loaded e;
        const int nearest = card::nearest_time_constant(rate);
        if (nearest <= card::highest_16_bit_time_constant) e.voc = nearest;
        e.wav = std::min<int>(nearest, card::highest_16_bit_time_constant);
        return e;
    };
    constexpr std::uint32_t lowest = 3000, highest = 96000;

    std::vector<std::uint32_t> with_files = {lowest, highest};
    for (std::uint32_t rate = lowest; rate <= highest; ++rate) {
        const Loaded e = expected(rate);
        ASSERT_EQ(pc::card::nearest_16_bit_time_constant(rate), e.wav) << rate << " Hz";
        if (rate == lowest) continue;
        const Loaded before = expected(rate - 1);
        if (e.wav != before.wav || e.voc != before.voc) {
            with_files.push_back(rate - 1);
            with_files.push_back(rate);
        }
    }
    for (const auto& [rate, tc] : near_the_middle) {
        EXPECT_EQ(card::nearest_time_constant(rate), tc) << rate << " Hz";
        with_files.push_back(rate);
    }

    test_support::TempDir dir;
    for (std::uint32_t rate : with_files) {
        const Loaded e = expected(rate);
        const Loaded got = load_both(dir, rate);
        EXPECT_EQ(got.wav, e.wav) << rate << " Hz";
        EXPECT_EQ(got.voc, e.voc) << rate << " Hz";
        if (got.voc >= 0) {
            EXPECT_EQ(got.wav, got.voc) << rate << " Hz";
        }
    }
    EXPECT_EQ(expected(64583).voc, 240);  // the highest rate at which both load
    EXPECT_EQ(expected(64584).voc, -1);
}

}  // namespace
