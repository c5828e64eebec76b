#include "voicelib/editops.h"

#include <utility>

namespace {

constexpr double high_pass_factor = 0.9;
constexpr double contrast_factor = 1.4;
constexpr int contrast_threshold = 50;
constexpr int small_energy_threshold = 20;
constexpr int binary_level = 125;
constexpr double echo_scale = 0.01;  // percent to fraction

// The products below are carried in 64-bit doubles (not extended precision) and then truncated
// toward zero: 1.4 x 60 gives 84 and 10 - 0.9 x 10 gives 1. Each product is rounded on its own
// before the sum that uses it (no fused multiply-add).
std::int8_t truncated(double value) {
    return saturate_sample(static_cast<std::int32_t>(value));
}

}  // namespace

std::int8_t saturate_sample(std::int32_t value) {
    if (value < -125) return -125;
    if (value > 125) return 125;
    return static_cast<std::int8_t>(value);
}

void high_pass_filter(std::int8_t* buffer, std::uint16_t count) {
    // Position k - 1 is written at step k, after its last read, so both inputs of every step
    // are original samples.
    for (std::uint32_t k = 1; k < count; ++k) {
        const double product = high_pass_factor * buffer[k - 1];
        buffer[k - 1] = truncated(buffer[k] - product);
    }
}

void volume_extension(std::int8_t* buffer, std::uint16_t count, std::int16_t a, std::int16_t b) {
    if (b == 0) return;
    for (std::uint32_t k = 0; k < count; ++k) {
        // |x a| <= 128 x 32768, so the product fits; C++ division truncates toward zero.
        const std::int32_t product = static_cast<std::int32_t>(buffer[k]) * a;
        buffer[k] = saturate_sample(product / b);
    }
}

void binary_operation(std::int8_t* buffer, std::uint16_t count) {
    for (std::uint32_t k = 0; k < count; ++k) {
        if (buffer[k] < 0)
            buffer[k] = -binary_level;
        else if (buffer[k] > 0)
            buffer[k] = binary_level;
    }
}

void contrast_enhancement(std::int8_t* buffer, std::uint16_t count) {
    for (std::uint32_t k = 0; k < count; ++k) {
        if (buffer[k] < -contrast_threshold || buffer[k] > contrast_threshold)
            buffer[k] = truncated(buffer[k] * contrast_factor);
    }
}

void delete_small_energy(std::int8_t* buffer, std::uint16_t count) {
    for (std::uint32_t k = 0; k < count; ++k) {
        if (buffer[k] > -small_energy_threshold && buffer[k] < small_energy_threshold)
            buffer[k] = 0;
    }
}

void reverse_voice(std::int8_t* buffer, std::uint16_t count) {
    for (std::uint32_t k = 0; k < count / 2u; ++k) std::swap(buffer[k], buffer[count - 1u - k]);
}

void echo_voice(std::int8_t* buffer, std::uint16_t count, std::int16_t ratio, std::uint16_t delay) {
    // From the end toward the start: x[k - delay] is read before it is itself rewritten.
    for (std::uint32_t k = count; k-- > delay;) {
        const double echo = (buffer[k - delay] * echo_scale) * ratio;
        buffer[k] = truncated(buffer[k] + echo);
    }
}

void fade_voice(std::int8_t* buffer, std::uint16_t count) {
    // |x - (k / count) x| <= |x|: no saturation needed.
    for (std::uint32_t k = 0; k < count; ++k) {
        const double factor = static_cast<double>(k) / count;
        const double product = factor * buffer[k];
        buffer[k] = static_cast<std::int8_t>(buffer[k] - product);
    }
}

std::uint16_t cut_voice(std::int8_t* buffer, std::uint16_t count, std::uint16_t low,
                        std::uint16_t high) {
    if (low > high || high > count) return count;
    // Forward copy: the destination never lies after the source.
    for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(high - low); ++k)
        buffer[k] = buffer[low + k];
    return static_cast<std::uint16_t>(high - low);
}
