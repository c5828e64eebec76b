// Sound card audio I/O: DSP reset and commands, DMA programming of channel 1, recording with
// end-point detection and playback, in single-cycle blocks of 80 samples through dmabuffer.
//
// The card: DSP at I/O base 0x220, 8-bit DMA channel 1, IRQ 7 (interrupt vector 0Fh).
// Samples in memory are signed (memory format); the card moves unsigned bytes, 128 being
// silence (card format). Both directions add 128 modulo 256.
#pragma once

#include <cstdint>

#include "platform/pc/shared.h"
#include "voicelib/endpoint.h"

namespace sbaudio {

// The end-point rule's (voicelib/endpoint.h); a transfer moves one such block.
inline constexpr std::uint16_t block_size = endpoint::block_size;
inline constexpr std::uint16_t loud_threshold = endpoint::loud_threshold;
inline constexpr std::uint16_t speech_minimum = endpoint::speech_minimum;
inline constexpr std::uint16_t end_run = endpoint::end_run;

// The mark the recording loop's end-point rule judges blocks against: the fixed 200 (seed), or
// one relative to the recording's noise floor (--endpoint floor). Set once at start-up.
inline endpoint::Mark endpoint_mark = endpoint::Mark::seed;

// The transfer state that recording and playback share (one transfer runs at a time).
extern std::uint8_t* dmabuffer;        // 80 bytes in card format, inside one 64 KiB page
extern std::uint16_t baseaddress;      // low 16 bits of dmabuffer's physical address
extern std::uint16_t page;             // bits 16-19 of that address
extern std::int8_t* micbuffer;         // the caller's samples, in memory format
extern pc::shared_u16 buffercount;     // samples moved so far; shared with the handlers
extern std::uint16_t globalmaxbuffer;  // the most samples this transfer may move
extern std::uint8_t reset_sbc;         // 1 once the DSP has been reset
extern std::uint16_t dac_length;       // the count of the playback in progress
extern endpoint::Seen last_seen;       // what the end-point rule saw over the last recording
extern endpoint::Stop last_stop;       // and what stopped it

// The transfer state as a program starts with it: no DSP reset yet, no transfer, the DMA buffer
// cleared (for a machine reset in place between two recordings of separate runs).
void reset_transfer_state();

}  // namespace sbaudio

// Resets the DSP and sets time constant 156 (10000 Hz); sets reset_sbc.
void init_sbc();

// Waits until the DSP can take a byte, then writes it to the write port.
void writesb(std::uint8_t sss);

// The 16-bit length after a transfer command: low byte, then high byte.
void write_length(std::uint16_t length);

// Programs DMA channel 1 for one block of length + 1 bytes at page:base, card to memory
// (mode 0x45), or in the mode given.
void dmac(std::uint16_t page, std::uint16_t base, std::uint16_t length);
void dmac1(std::uint16_t page, std::uint16_t base, std::uint16_t length, std::uint8_t mode);

// Records one utterance into buffer, at most maxbuffer samples, cut out by the end-point rule or
// stopped by a key; returns the number of samples recorded.
std::uint16_t adc2(std::int8_t* buffer, std::uint16_t maxbuffer);
void initial_adc_transfer();

// Says on standard error why the last recording, of kept samples, went wrong, when the rule saw
// a reason (endpoint::why at sample_rate); nothing otherwise. too_short: the program refused it.
void report_recording(std::uint16_t kept, bool too_short);
void adcisr();

// Plays maxbuffer samples of buffer at sample_rate; returns the number handed to the card.
std::uint16_t dac(const std::int8_t* buffer, std::uint16_t maxbuffer);
void initial_dac_transfer();
void dacisr();
