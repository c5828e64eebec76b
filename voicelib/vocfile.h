// Creative Voice (VOC) files: 8-bit and 16-bit PCM read, unpacked 8-bit mono written.
//
// A file is a 26-byte header, then blocks from datablock_offset on, each a 4-byte header (type,
// 24-bit body length, low byte first) and its body, ended by a single type byte 0. A sound-data
// block (type 1) holds the rate byte, the packing byte (0: unsigned 8-bit samples, others:
// compressed) and the samples. A newer sound-data block (type 9) holds a 32-bit sample rate,
// the bits per sample, the channels, a 16-bit codec id (0: unsigned 8-bit, 4: signed 16-bit low
// byte first; 1, 2, 3 and 200h ADPCM, 6 A-law, 7 mu-law), four reserved bytes and the samples,
// channels interleaved. A continuation block (type 2) holds samples only, at the rate and in the
// encoding of the sound before it (unsigned 8-bit mono when there is none). Samples are signed
// 8-bit in memory (0 = silence): an unsigned byte of the file less 128, or a 16-bit sample
// divided by 256, rounded half away from zero and held to 127.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct VOC_HEADER {
    char mark[20];                   // "Creative Voice File" and the byte 1Ah
    std::uint16_t datablock_offset;  // offset of the first block from the start of the file
    std::uint16_t version;           // major number in the high byte, minor in the low byte
    std::uint16_t check_code;        // ~version + 1234h, modulo 10000h
};

struct BLOCK_HEADER {
    std::uint8_t blocktype;  // 0 end, 1 sound data, 2 sound continuation, others skipped
    std::uint8_t blklen[3];  // length of the body that follows, low byte first
};

static_assert(sizeof(VOC_HEADER) == 26 && sizeof(BLOCK_HEADER) == 4);

// The signature: 19 characters, the byte 1Ah, and a terminating zero.
inline constexpr char CREATIVE_MARK[21] = "Creative Voice File\x1a";

namespace voicelib {

// The samples a VOC file holds, at most 40000.
inline constexpr std::uint16_t voc_sample_limit = 40000;

// What the programs say when a VOC file cannot be written, without its newline.
inline constexpr const char* voc_saving_error = "VOC file saving error.";

// The sound of a VOC file, or why there is none.
struct VocSound {
    std::vector<std::int8_t> samples;  // empty when the file was not read
    // The rate of the last sound-data block; 0 when no block gave one (continuations only).
    std::uint16_t rate = 0;
    // When the file was not read: the reason in words for the user ("No such file or
    // directory", "it holds no sound"), and the lines the programs print of a file they refuse
    // ("Invalid VOC file format.\n" and what the file holds or its rate), empty for the others.
    std::string why;
    std::string lines;
};

// Reads the sound of the VOC file at path, printing nothing. The samples of every sound-data and
// continuation block are appended, of the first channel only, at most voc_sample_limit in all.
// The last sound-data block gives the rate: the rate of its rate byte, or of the time constant
// whose rate is nearest to the rate of a type-9 block (a rate above 65535 Hz, or one nearest to a
// time constant above 240, makes the file invalid, and a second line says the file's rate and the
// rates a load takes, 3906 to 62500 Hz). A type-9 block of rate 0 and no samples is stepped over.
// No samples come back when the file cannot be opened, is not a valid VOC file, ends before its
// end byte, or holds no sample. A file of compressed sound, or of more than two channels, is not a
// valid one, and a second line says what it holds. A path that holds a zero byte names no file
// (the C name would end at it, and another file would be read).
VocSound read_voc(const std::string& path);

// Writes samples (the first 65535 of a longer span) as a VOC file with one sound-data block at
// rate (33 + samples bytes). false, with any file of that name left as it was, for a rate whose
// rate byte a load refuses (below 3892 Hz, where the byte wraps, or above 62500 Hz), a path with
// a zero byte, or a file that cannot be written, so a save never writes a file that does not load
// back at its rate.
bool write_voc(const std::string& path, std::span<const std::int8_t> samples, std::uint16_t rate);

}  // namespace voicelib

// Why voicelib::read_voc refuses the file at filename, a VOC file by its signature, in the
// load's own lines joined into one ("Invalid VOC file format. Only 8-bit and 16-bit PCM, mono or
// stereo, is read; this file holds 4-bit ADPCM."); empty for a file it reads, one that is not a VOC
// file or cannot be opened, and one refused for its rate alone (whose sound is read as it is). What
// hears a sound file through another reader asks it first, so that a VOC file it cannot read is
// refused as the programs' load refuses it, not heard as whatever that reader makes of it.
std::string voc_refusal(const std::string& filename);
