// The sound devices behind the card: what the DSP hears and where it plays.
//
// The DSP speaks to one Microphone and one Speaker, in card format (unsigned 8-bit, 128 being
// silence), at its own rate, 1000000 / (256 - time constant) samples per second. A backend
// converts between that and its device: the file microphone (--mic), the speaker directory
// (--speaker), the null devices (silence, and playing into nothing), and later the real
// capture and playback devices, which also bring a pc::TimeSource that paces the card.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/options.h"

namespace audio {

class Microphone {
  public:
    virtual ~Microphone() = default;
    // The next sample heard, when the card samples at rate_hz.
    virtual std::uint8_t capture(double rate_hz) = 0;
};

class Speaker {
  public:
    virtual ~Speaker() = default;
    // Speaker on: a playback begins at rate_hz.
    virtual void speaker_on(double rate_hz) = 0;
    // One sample played while the speaker is on.
    virtual void play(std::uint8_t sample) = 0;
    // Speaker off: the playback is over.
    virtual void speaker_off() = 0;
};

// The devices in use; the null devices until others are set.
Microphone& microphone();
Speaker& speaker();

// Replaces a device; nullptr puts the null device back.
void set_microphone(std::unique_ptr<Microphone> mic);
void set_speaker(std::unique_ptr<Speaker> spk);

// The file microphone: hears the file, then silence. While its sound has not all been heard
// (the file and a further 2400 samples of silence), it holds the console's keys back. Fails with
// libsndfile's reason when the file cannot be read.
bool open_microphone_file(const std::string& path, std::string& error);

// The speaker directory: each playback becomes DIR/play-NNNN.wav (numbered from 0001 in each
// run). Creates the directory, with its parents, when it is missing.
bool open_speaker_dir(const std::string& dir, std::string& error);

// Starts the PC stand-in and chooses the microphone and the loudspeaker from the options
// (called by platform_start). A microphone file that cannot be read or a speaker directory that
// cannot be made ends the program at start-up: one line on standard error, exit status 2.
void configure(const platform::Options& options);

}  // namespace audio
