// The DSP of the sound card stand-in at I/O base 0x220, on DMA channel 1 and IRQ 7.
//
// Ports: 0x226 reset (1, then 0; the DSP then answers 0xAA), 0x22A read data, 0x22C write
// (commands and their data; read: write status, bit 7 set while busy), 0x22E read status (bit 7
// set when a byte waits at 0x22A; reading it acknowledges the 8-bit DMA interrupt).
// Commands: 0x40 time constant (1 byte), 0x14 8-bit single-cycle output and 0x24 input (length
// - 1, low byte then high byte), 0xD1 speaker on, 0xD3 speaker off; others are ignored.
//
// The DSP runs at 1000000 / (256 - time constant) samples per second, so one sample takes
// 256 - time constant microseconds. A block starts when the command and the unmasked DMA channel
// are both there, whichever comes last; one byte moves each sample time while the channel serves
// it, and IRQ 7 is raised when the block's length is done (or the channel reaches terminal
// count first). Input samples come from audio::microphone(), output goes to audio::speaker()
// while the speaker is on. Speaker off lets the block in flight play out at once, so a playback
// reaches the speaker whole.
#pragma once

#include <cstdint>

namespace pc::dsp {

inline constexpr std::uint16_t base_port = 0x220;
inline constexpr std::uint16_t reset_port = base_port + 0x6;
inline constexpr std::uint16_t read_data_port = base_port + 0xA;
inline constexpr std::uint16_t write_port = base_port + 0xC;
inline constexpr std::uint16_t read_status_port = base_port + 0xE;
inline constexpr std::uint16_t last_port = base_port + 0xF;
inline constexpr int dma_channel = 1;
inline constexpr int irq = 7;

inline constexpr std::uint8_t reset_answer = 0xAA;
inline constexpr std::uint8_t cmd_time_constant = 0x40;
inline constexpr std::uint8_t cmd_output_8bit = 0x14;
inline constexpr std::uint8_t cmd_input_8bit = 0x24;
inline constexpr std::uint8_t cmd_speaker_on = 0xD1;
inline constexpr std::uint8_t cmd_speaker_off = 0xD3;

// Puts the DSP on the bus (claims 0x220-0x22F) and on the clock. Once, when the machine is
// built.
void attach();

// Power-on state: no block, speaker off, time constant 156.
void reset();

struct State {
    std::uint8_t time_constant = 0;
    bool speaker_on = false;
    bool block_active = false;
    bool block_input = false;
    std::uint32_t block_bytes_left = 0;
    bool irq_raised = false;
};
State state();

}  // namespace pc::dsp
