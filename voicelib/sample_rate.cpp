#include "voicelib/sample_rate.h"

std::uint16_t sample_rate = 8000;
