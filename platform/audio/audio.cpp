// Placeholder until the backends exist: the card hears silence and plays into nothing.
#include "platform/audio/audio.h"

namespace audio {
void configure(const platform::Options&) {}
}  // namespace audio
