// The real microphone and loudspeaker: a sound server's own client where a server answers (the
// native client of pulse_audio.h, PipeWire's PulseAudio service too), else SDL2's devices.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace audio {

// Puts the real devices behind the card. Devices named by `input` or `output` are looked up now
// (false, and error says why, when none matches). With no names, which client serves them is
// found at their first use: a program that never records or plays reaches no server and loads
// neither library. The level line of their recordings (level_meter.h) is drawn on standard
// error when it is a terminal, and given to level_title (the window's title).
// Prints the real devices one a line, as the client that would serve them lists them (the
// server's where one answers, else SDL2's); false, with one line on standard error, when there
// are none to list.
bool list_host_devices(std::FILE* out);

bool use_host_devices(const std::string& input, const std::string& output,
                      std::function<void(const std::string&)> level_title, std::string& error);

}  // namespace audio
