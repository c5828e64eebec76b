// The real microphone and loudspeaker, through SDL2's audio (PulseAudio, PipeWire or ALSA).
//
// Each device is opened at its first transfer, at the device's own rate, and converted to and
// from the card's rate here (libsoxr). A recording or playback resumes its device, the end of
// one lets it rest; it is never reopened per transfer. The device's callback only copies into a
// bounded ring and signals the real clock. A device that cannot be opened, or that disappears,
// leaves the card hearing silence or playing into nothing, in real time, with one line on
// standard error; it is opened again at the next transfer.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "platform/audio/audio.h"

namespace audio {

// Prints the capture and the playback devices that SDL reports, one a line ("capture: NAME",
// "playback: NAME"); false, with one line on standard error, when SDL's audio cannot start.
bool list_devices(std::FILE* out);

// The real devices: the first capture and playback devices whose names hold `input` and
// `output` (any case), or the system's default devices for empty names. A name that matches no
// device is refused (false, and error says why); nothing is opened yet.
bool sdl_devices(const std::string& input, const std::string& output, DEVICE_PAIR& devices,
                 std::string& error);

}  // namespace audio
