// The card's rate rules, and the rate a program starts at.
#pragma once

#include <cstdint>

// The playback and saving rate when a program starts, in Hz (program_sound.h keeps the rate).
inline constexpr std::uint16_t starting_rate = 8000;

// The card's rate rules, as the DSP keeps them (platform/card_rates.h); declared here without
// the platform, so that this header stands alone where the library is installed.

// The DSP time constant of a rate, which is also the VOC rate byte:
// (256 - floor(1000000 / rate)) mod 256. The rate must not be 0.
std::uint8_t time_constant(std::uint16_t rate);

// The rate at which the DSP runs for a time constant, 1000000 / (256 - tc), cut to 16 bits.
std::uint16_t rate_of_time_constant(std::uint8_t tc);
