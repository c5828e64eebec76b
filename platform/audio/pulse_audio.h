// The real microphone and loudspeaker as a native client of a PulseAudio server (PipeWire's
// PulseAudio service too), with libpulse's asynchronous API on the main thread: the client's
// descriptors join the real clock's wait (pc::DeviceWaiter), and no thread of ours or of the
// library runs. The streams run at the card's own rate, the server converting from and to its
// devices' rates, so that a recording's end waits for no filter of ours.
//
// As with the SDL2 devices: each stream is opened at its first transfer, a recording or a
// playback resumes it and its end lets it rest (corked); after a long rest it closes. A server
// that cannot be reached, or that goes away, leaves the card hearing silence or playing into
// nothing, in real time, with one line on standard error; it is reached again at the next
// transfer.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "platform/audio/audio.h"

namespace audio {

// Whether the native client may be used: not when VOICE_AUDIO is "sdl" (for tests of the SDL2
// path), and only when a server answers.
bool pulse_server_answers();

// As list_devices and sdl_devices of sdl_audio.h, through the server (its sources, less the
// monitors of its sinks, and its sinks, by their descriptions).
bool pulse_list_devices(std::FILE* out);
bool pulse_devices(const std::string& input, const std::string& output, DEVICE_PAIR& devices,
                   std::string& error);

}  // namespace audio
