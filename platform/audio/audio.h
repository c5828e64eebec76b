// The sound devices behind the card.
#pragma once

#include "platform/options.h"

namespace audio {

// Chooses the microphone and the loudspeaker from the options (called by platform_start).
void configure(const platform::Options& options);

}  // namespace audio
