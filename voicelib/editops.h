// Sample edit operations: amplitude changes (high-pass, volume, three levels, contrast,
// small-sample removal) and time changes (reverse, echo, fade, cut), and the speed setter.
//
// Every operation works in place on the first `count` signed samples of `buffer`, in one pass,
// without a second buffer, and touches no position at or beyond `count`. Computed samples are
// formed in 64-bit doubles or wide integers, truncated toward zero and limited to -125..125.
#pragma once

#include <cstdint>

// Limits a computed sample to -125..125.
std::int8_t saturate_sample(std::int32_t value);

// y[n] = x[n + 1] - 0.9 x[n] for n = 0 .. count - 2; the last sample keeps its value.
void high_pass_filter(std::int8_t* buffer, std::uint16_t count);

// x[k] = x[k] * a / b, the product exact, the quotient truncated toward zero. Nothing changes
// when b is 0.
void volume_extension(std::int8_t* buffer, std::uint16_t count, std::int16_t a, std::int16_t b);

// Negative samples become -125, positive ones 125, zero stays 0.
void binary_operation(std::int8_t* buffer, std::uint16_t count);

// Samples below -50 or above 50 are multiplied by 1.4.
void contrast_enhancement(std::int8_t* buffer, std::uint16_t count);

// Samples from -19 to 19 become 0.
void delete_small_energy(std::int8_t* buffer, std::uint16_t count);

// Reverses the order of the samples.
void reverse_voice(std::int8_t* buffer, std::uint16_t count);

// x[k] = x[k] + (x[k - delay] * 0.01) * ratio for k = count - 1 down to delay, so every echo is
// taken from the sound as it was. A delay at or above the count changes nothing.
void echo_voice(std::int8_t* buffer, std::uint16_t count, std::int16_t ratio, std::uint16_t delay);

// x[k] = x[k] - (k / count) * x[k]: a linear fade from 1 down to 1 / count.
void fade_voice(std::int8_t* buffer, std::uint16_t count);

// Keeps samples low .. high - 1, moved to the front, and returns the new count high - low.
// Bounds outside 0 <= low <= high <= count change nothing and return count.
std::uint16_t cut_voice(std::int8_t* buffer, std::uint16_t count, std::uint16_t low,
                        std::uint16_t high);
