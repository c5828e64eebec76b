// The voice editor's state for one run, owned by main, and its menu.
#pragma once

#include <cstdint>

#include "voicelib/menu.h"
#include "voicelib/sample_rate.h"
#include "voicelib/voice_state.h"

struct Brisel : VOICE_STATE {
    std::int8_t*& vocbuffer = buffer;         // the editor's names of the sample buffer
    std::uint16_t& voclh = count;             // and of the samples in the current sound
    std::uint16_t samplingr = starting_rate;  // the rate shown under every waveform (playback)
};

// The editor's nine keys 1 to 9, then the edit commands.
extern const MENU<Brisel> brisel_menu;
