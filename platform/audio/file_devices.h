// The file devices, for scripts: a sound file as the microphone, a folder of WAV files as the
// loudspeaker. With them the card runs on the virtual clock, at machine speed.
#pragma once

#include <string>

namespace audio {

// The file microphone: hears the file, then silence. The file stays open and is read as the
// card samples it, so its length and rate cost no memory. While its sound has not all been heard
// (the file and a further 2400 samples of silence), it holds the console's keys back. Fails, with
// the reason, at once for a name that is not a regular file after links (a FIFO, a device, a
// folder: "not a regular file"), for a file libsndfile cannot read, and for a rate outside 1000
// to 384000 Hz; a read that fails later ends the sound there.
bool open_microphone_file(const std::string& path, std::string& error);

// The speaker directory: each playback becomes DIR/play-NNNN.wav (numbered from 0001 in each
// run). Creates the directory, with its parents, when it is missing.
bool open_speaker_dir(const std::string& dir, std::string& error);

}  // namespace audio
