// The sound state tamrin and brisel keep: the one rate of playback and saving, and the VOC load
// and save that read and write it and print the programs' lines. Each is a few lines over the
// pure voicelib::read_voc and voicelib::write_voc (vocfile.h), which every other caller uses.
#pragma once

#include <cstdint>
#include <string>

#include "voicelib/sample_rate.h"
#include "voicelib/vocfile.h"

// Playback and saving rate in Hz; starting_rate when a program starts.
extern std::uint16_t sample_rate;

// Sets sample_rate, the rate of later playback and saving.
void changerate(std::uint16_t sample_rate1);

// Reads the sound of a VOC file into buffer (room for 40000 samples), as voicelib::read_voc reads
// it. Returns the number of samples and stores it through length; the rate of its last sound-data
// block becomes sample_rate. Returns 0 and changes nothing (buffer, *length, sample_rate) when
// there is no sound; a file that read_voc refuses is said in its lines on the console. why (when
// given) is set to the reason of a failure in words for the user ("No such file or directory",
// "it holds no sound").
std::uint16_t load_voc(const char* filename, std::int8_t* buffer, std::uint16_t* length,
                       std::string* why = nullptr);

// Writes the first length samples of buffer as a VOC file at sample_rate (voicelib::write_voc).
// A failure prints "VOC file saving error.\n" and leaves any file of that name as it was.
// Returns whether the file was written.
bool save_voc(const char* filename, const std::int8_t* buffer, std::uint16_t length);

// The same for a name as it was typed: a name that holds a zero byte names no file, so the load
// fails and the save says its failure line.
std::uint16_t load_voc(const std::string& filename, std::int8_t* buffer, std::uint16_t* length,
                       std::string* why = nullptr);
bool save_voc(const std::string& filename, const std::int8_t* buffer, std::uint16_t length);
