// Text exports of the current sound for a numerical tool, and its zero-crossing count.
//
// Both exports write the file voc.m in the current directory, replacing what was there. Each
// sample is written as its signed value with " %d\n".
#pragma once

#include <cstdint>

// The export file, in the current directory.
inline constexpr const char* export_file_name = "voc.m";

// Writes a MATLAB script that builds the column vector voc of the samples, plots it, plays it
// at 8000 Hz and plots its power spectrum. On failure prints "Cannot write voc.m.\n".
void export_matlab(const std::int8_t* buffer, std::uint16_t length);

// Writes the samples alone, one per line (an empty file for length 0). On failure prints
// "Cannot write voc.m.\n".
void export_text(const std::int8_t* buffer, std::uint16_t length);

// The number of neighbouring pairs of which one sample is negative and the other zero or
// positive (zero counts as positive). 0 for fewer than two samples.
std::int32_t count_zcr(const std::int8_t* buffer, std::uint16_t length);
