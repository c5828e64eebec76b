// The sound card's rates and sample values, in one place for the DSP, the readers of sound
// files and the microphones.
//
// The DSP takes one sample every 256 - tc microseconds for a time constant tc from 0 to 255, so
// its rates are 1000000 / (256 - tc) Hz: 3906.25 Hz at 0, 8000 Hz at 131, 62500 Hz at 240, 1 MHz
// at 255. A program keeps a rate in whole hertz (the rate cut down), in 16 bits, which holds the
// rates of time constants 0 to 240. A card sample is an unsigned byte, 128 for silence.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pc::card {

// The highest time constant whose rate in whole hertz fits 16 bits: 240 gives 62500 Hz, 241
// would give 66666.
inline constexpr std::uint8_t highest_16_bit_time_constant = 240;

// The sample period of a time constant in microseconds, 256 - tc.
constexpr std::uint32_t period_us(std::uint8_t tc) {
    return 256u - tc;
}

// The rate at which the DSP runs for a time constant, 1000000 / (256 - tc).
constexpr double rate_hz(std::uint8_t tc) {
    return 1000000.0 / static_cast<double>(period_us(tc));
}

// The same rate cut to whole hertz, floor(1000000 / (256 - tc)).
constexpr std::uint32_t whole_rate_hz(std::uint8_t tc) {
    return 1000000u / period_us(tc);
}

// The time constant of a rate in hertz, which is also the rate byte of a VOC file:
// (256 - floor(1000000 / rate)) mod 256. It gives back the time constant of whole_rate_hz for
// time constants 0 to 240. The rate must not be 0.
constexpr std::uint8_t time_constant(std::uint32_t rate) {
    return static_cast<std::uint8_t>(256 - static_cast<std::int64_t>(1000000 / rate));
}

// The time constant, 0 to 255, whose rate is nearest to rate: the nearest rate the card has,
// the lower time constant of two as near. The rates are compared exactly, without dividing.
constexpr std::uint8_t nearest_time_constant(std::uint32_t rate) {
    int best = 0;
    std::int64_t best_error = 0, best_period = 1;
    for (int tc = 0; tc < 256; ++tc) {
        const std::int64_t period = 256 - tc;
        std::int64_t error = 1000000 - static_cast<std::int64_t>(rate) * period;
        if (error < 0) error = -error;
        // error / period is the distance in Hz.
        if (tc == 0 || error * best_period < best_error * period) {
            best = tc;
            best_error = error;
            best_period = period;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// The nearest time constant whose rate the 16-bit sample rate holds (at most
// highest_16_bit_time_constant), for a rate in hertz of any size: what a sound of rate_hz is
// played at when the card cannot play its own.
inline std::uint8_t nearest_16_bit_time_constant(double rate_hz) {
    const auto rate = static_cast<std::uint32_t>(std::clamp(rate_hz, 1.0, 4294967295.0));
    return std::min(nearest_time_constant(rate), highest_16_bit_time_constant);
}

// The card byte of a sample from -1 to 1: clamp(round(128 x), -128, 127) + 128, rounded half
// away from zero. Clamped before it is rounded, so that infinities stay in range; a value that
// is no number is silence. Rounded as std::lround does, without its call (every sample of a
// microphone comes through here): 128 x has a float's 24 bits, so adding the half is exact
// wherever it could matter, and the conversion to int truncates.
inline std::uint8_t card_byte(float x) {
    if (std::isnan(x)) return 128;
    const double v = std::clamp(static_cast<double>(x) * 128.0, -128.0, 127.0);
    return static_cast<std::uint8_t>(static_cast<int>(v + (v < 0 ? -0.5 : 0.5)) + 128);
}

// A card byte as a device's float sample, full scale 1: the inverse of card_byte on its 256
// values.
inline float card_float(std::uint8_t byte) {
    return static_cast<float>(static_cast<int>(byte) - 128) / 128.0f;
}

}  // namespace pc::card
