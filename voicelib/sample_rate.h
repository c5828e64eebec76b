// The sample rate that playback, the VOC reader and writer and the speed change share.
#pragma once

#include <cstdint>

// Playback and saving rate in Hz; 8000 when a program starts.
extern std::uint16_t sample_rate;

// The card's rate rules, as the DSP keeps them (platform/card_rates.h); declared here without
// the platform, so that this header stands alone where the library is installed.

// The DSP time constant of a rate, which is also the VOC rate byte:
// (256 - floor(1000000 / rate)) mod 256. The rate must not be 0.
std::uint8_t time_constant(std::uint16_t rate);

// The rate at which the DSP runs for a time constant, 1000000 / (256 - tc), cut to 16 bits.
std::uint16_t rate_of_time_constant(std::uint8_t tc);
