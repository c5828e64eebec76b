// The recogniser's state for one run, owned by main, and its menu.
#pragma once

#include <cstdint>

#include "voicelib/menu.h"
#include "voicelib/voice_state.h"

struct Tamrin : VOICE_STATE {
    std::int8_t*& micbuffer = buffer;  // the recogniser's names of the sample buffer
    std::uint16_t& length = count;     // and of the samples in the current sound
    std::int16_t i = 0;                // template number, recognition result, frame counter
};

// The recogniser's ten keys 0 to 9, then the edit commands.
extern const MENU<Tamrin> tamrin_menu;

inline constexpr unsigned template_store_bytes = 6000;
