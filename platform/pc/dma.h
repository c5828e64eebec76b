// The first 8237 DMA controller of the PC stand-in (8-bit channels 0-3) with its page registers.
//
// Ports: 0x00-0x07 address and count of channels 0-3 (low byte, then high byte, as the byte
// pointer flip-flop says), 0x08 status, 0x0A single-channel mask, 0x0B mode, 0x0C clear the
// flip-flop, 0x0D master clear, 0x0E clear all masks, 0x0F write all masks; page registers 0x87,
// 0x83, 0x81, 0x82 for channels 0-3.
//
// A programmed transfer moves count + 1 bytes at page:address. The address counts in its low 16
// bits only and the page never changes, so a block that crosses a 64 KiB page wraps to the start
// of the page. At terminal count the channel masks itself, unless it auto-initialises.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::dma {

// Channel n's address register is at 2n, its count register at 2n + 1.
inline constexpr std::uint16_t first_channel_port = 0x00;
inline constexpr std::uint16_t last_channel_port = 0x07;
inline constexpr std::uint16_t status_port = 0x08;
inline constexpr std::uint16_t request_port = 0x09;
inline constexpr std::uint16_t mask_port = 0x0A;
inline constexpr std::uint16_t mode_port = 0x0B;
inline constexpr std::uint16_t flip_flop_port = 0x0C;
inline constexpr std::uint16_t master_clear_port = 0x0D;
inline constexpr std::uint16_t clear_masks_port = 0x0E;
inline constexpr std::uint16_t all_masks_port = 0x0F;
inline constexpr std::uint16_t channel1_address_port = 0x02;
inline constexpr std::uint16_t channel1_count_port = 0x03;
inline constexpr std::uint16_t channel1_page_port = 0x83;

// Puts the controller on the bus: claims its ports. Once, when the machine is built.
void attach();

// Power-on state: every channel masked, the registers and the flip-flop cleared (what the
// master clear does too).
void reset();

// What a device sees of its channel: whether the channel will serve a request now (unmasked).
bool ready(int channel);

// One byte through the channel, as its mode says: a write transfer stores `byte` in memory, a
// read transfer loads `byte` from memory. Returns true when this byte reached terminal count.
// Does nothing, and returns false, when the channel is masked.
bool transfer(int channel, std::uint8_t& byte);

// How many bytes the channel moves before it stops at terminal count, this one included
// (count + 1); 0 when it is masked.
std::uint32_t bytes_to_terminal(int channel);

// n bytes through the channel in one call, as n calls of transfer: a write transfer stores
// bytes[0..n), a read transfer loads them. n is at most bytes_to_terminal(channel). Returns true
// when the last of them reached terminal count.
bool transfer_block(int channel, std::uint8_t* bytes, std::size_t n);

// Registers, for tests.
struct ChannelState {
    std::uint8_t mode = 0;
    std::uint8_t page = 0;
    std::uint16_t base_address = 0;
    std::uint16_t base_count = 0;
    std::uint16_t address = 0;
    std::uint16_t count = 0;
    bool masked = true;
};
ChannelState channel_state(int channel);

}  // namespace pc::dma
