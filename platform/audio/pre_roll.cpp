/*
 * Turns the pre-roll's duration into whole frames.
 */
#include "platform/audio/pre_roll.h"

#include <cmath>

namespace audio {

std::size_t pre_roll_frames(int device_rate_hz) {
    // A negative rate would wrap to a huge count.
    if (device_rate_hz <= 0) return 0;
    return static_cast<std::size_t>(std::lround(pre_roll_seconds * device_rate_hz));
}

}  // namespace audio
