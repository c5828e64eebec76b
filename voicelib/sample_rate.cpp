/*
 * Passes both conversions to the platform's card rules, narrowing the returned rate to 16 bits.
 */
#include "voicelib/sample_rate.h"

#include "platform/card_rates.h"

std::uint8_t time_constant(std::uint16_t rate) {
    return pc::card::time_constant(rate);
}

std::uint16_t rate_of_time_constant(std::uint8_t tc) {
    return static_cast<std::uint16_t>(pc::card::whole_rate_hz(tc));
}
