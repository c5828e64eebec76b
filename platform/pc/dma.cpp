/*
 * Keeps the registers of four DMA channels in one static controller and moves bytes between a
 * device's buffer and the arena as they direct. The program's side comes in through the port
 * handlers that attach claims, which set address, count, page, mode and mask; the device's side
 * calls ready, transfer and transfer_block, which advance the same registers. A channel has to be
 * programmed and then unmasked before the device's calls move anything. Reaching terminal count
 * sets a status bit and either reloads the channel or masks it.
 */
#include "platform/pc/dma.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc/memory.h"
#include "platform/pc/ports.h"

namespace pc::dma {
namespace {

// Mode byte: bits 1-0 channel, bits 3-2 transfer (01 write to memory, 10 read from memory),
// bit 4 auto-initialisation, bit 5 address decrement, bits 7-6 the transfer mode.
constexpr std::uint8_t transfer_bits = 0x0C;
constexpr std::uint8_t write_transfer = 0x04;
constexpr std::uint8_t read_transfer = 0x08;
constexpr std::uint8_t auto_init_bit = 0x10;
constexpr std::uint8_t decrement_bit = 0x20;

// The page registers of channels 0 to 3.
constexpr std::array<std::uint16_t, 4> page_ports = {0x87, channel1_page_port, 0x81, 0x82};

struct Controller {
    std::array<ChannelState, 4> channels;
    // One flip-flop serves the address and count registers of all four channels, for reads as well
    // as writes, so an odd number of byte accesses on one channel swaps the halves on the next.
    bool flip_flop_high = false;       // the next address or count byte is the high byte
    std::uint8_t terminal_counts = 0;  // status bits 0-3, cleared by reading the status
};

Controller& ctl() {
    static Controller c;
    return c;
}

bool valid(int channel) {
    return channel >= 0 && channel < 4;
}

// Replaces one half of the base register and copies the whole of it to the current one, so that
// auto-initialisation can later reload what was programmed. From a cleared flip-flop, 0x34 then
// 0x12 gives 0x1234.
void write_word_byte(std::uint16_t& base, std::uint16_t& current, std::uint8_t value) {
    Controller& c = ctl();
    if (c.flip_flop_high) {
        base = static_cast<std::uint16_t>((base & 0x00FF) | (value << 8));
    } else {
        base = static_cast<std::uint16_t>((base & 0xFF00) | value);
    }
    current = base;
    c.flip_flop_high = !c.flip_flop_high;
}

std::uint8_t read_word_byte(std::uint16_t current) {
    Controller& c = ctl();
    const std::uint8_t value =
        static_cast<std::uint8_t>(c.flip_flop_high ? current >> 8 : current & 0xFF);
    c.flip_flop_high = !c.flip_flop_high;
    return value;
}

void write_port(std::uint16_t port, std::uint8_t value) {
    Controller& c = ctl();
    if (port <= last_channel_port) {
        // Port 3, for example, is channel 1 (3 / 2) and, being odd, its count.
        ChannelState& ch = c.channels[port / 2];
        if (port % 2 == 0) {
            write_word_byte(ch.base_address, ch.address, value);
        } else {
            write_word_byte(ch.base_count, ch.count, value);
        }
        return;
    }
    switch (port) {
        case mask_port:
            // Bits 1-0 pick the channel and bit 2 is its new mask: 0x05 masks channel 1, 0x01
            // unmasks it.
            c.channels[value & 3].masked = (value & 0x04) != 0;
            break;
        case mode_port:
            c.channels[value & 3].mode = value;
            break;
        case flip_flop_port:
            c.flip_flop_high = false;
            break;
        case master_clear_port:
            reset();
            break;
        case clear_masks_port:
            for (auto& ch : c.channels) ch.masked = false;
            break;
        case all_masks_port:
            // Bit n masks channel n: 0x0D leaves only channel 2 - 1 = 1 unmasked.
            for (int n = 0; n < 4; ++n) c.channels[n].masked = (value >> n) & 1;
            break;
        default:  // command and request registers: not used by the programs
            break;
    }
}

std::uint8_t read_port(std::uint16_t port) {
    Controller& c = ctl();
    if (port <= last_channel_port) {
        const ChannelState& ch = c.channels[port / 2];
        return read_word_byte(port % 2 == 0 ? ch.address : ch.count);
    }
    if (port == status_port) {
        const std::uint8_t status = c.terminal_counts;
        // One read clears the bits of all four channels, so the reader has to keep the value if it
        // wants more than one of them.
        c.terminal_counts = 0;
        return status;
    }
    return 0xFF;
}

// The channel whose page register is at port (one of page_ports).
std::size_t channel_of_page_port(std::uint16_t port) {
    // A port outside page_ports would give index 4, past the last channel; attach claims these
    // handlers for the listed ports only.
    return static_cast<std::size_t>(std::find(page_ports.begin(), page_ports.end(), port) -
                                    page_ports.begin());
}
std::uint8_t read_page_port(std::uint16_t port) {
    return ctl().channels[channel_of_page_port(port)].page;
}
void write_page_port(std::uint16_t port, std::uint8_t value) {
    ctl().channels[channel_of_page_port(port)].page = value;
}

}  // namespace

void attach() {
    claim_ports(first_channel_port, all_masks_port, read_port, write_port);
    for (const std::uint16_t port : page_ports) {
        claim_ports(port, port, read_page_port, write_page_port);
    }
}

void reset() {
    // Assigned in place, so references to the controller stay valid, as in write_port, which calls
    // this while holding one.
    ctl() = Controller{};
}

bool ready(int channel) {
    // The range check comes first, so a bad channel number never indexes the array.
    return valid(channel) && !ctl().channels[channel].masked;
}

bool transfer(int channel, std::uint8_t& byte) {
    if (!ready(channel)) return false;
    ChannelState& ch = ctl().channels[channel];
    // Page 0x02 with address 0x1000 gives 0x21000.
    const std::uint32_t linear = (std::uint32_t{ch.page} << 16) | ch.address;
    // Beyond the arena a write is dropped and a read gives 0xFF, but the address and count still
    // advance, so the block ends on time.
    const bool in_memory = linear < arena_bytes;
    switch (ch.mode & transfer_bits) {
        case write_transfer:
            if (in_memory) arena()[linear] = byte;
            break;
        case read_transfer:
            byte = in_memory ? arena()[linear] : 0xFF;
            break;
        default:  // verify: no memory cycle
            break;
    }
    ch.address =
        static_cast<std::uint16_t>(ch.mode & decrement_bit ? ch.address - 1 : ch.address + 1);
    // Tested before the count goes down, so a count of 0 still moves one byte and a count of 3
    // moves four.
    const bool terminal = ch.count == 0;
    ch.count = static_cast<std::uint16_t>(ch.count - 1);
    if (terminal) {
        ctl().terminal_counts = static_cast<std::uint8_t>(ctl().terminal_counts | (1u << channel));
        // A reloaded channel stays unmasked and can go straight on with the same block; the page
        // needs no reload because transfers never change it.
        if (ch.mode & auto_init_bit) {
            ch.address = ch.base_address;
            ch.count = ch.base_count;
        } else {
            ch.masked = true;
        }
    }
    return terminal;
}

std::uint32_t bytes_to_terminal(int channel) {
    return ready(channel) ? std::uint32_t{ctl().channels[channel].count} + 1 : 0;
}

bool transfer_block(int channel, std::uint8_t* bytes, std::size_t n) {
    if (n == 0 || !ready(channel)) return false;
    // All but the last byte in one copy, when none of them reaches terminal count, the address
    // counts up without wrapping and the memory is all there; the last as transfer moves it.
    ChannelState& ch = ctl().channels[channel];
    const std::size_t run = n - 1;
    const std::uint32_t linear = (std::uint32_t{ch.page} << 16) | ch.address;
    const std::uint8_t transfer_kind = ch.mode & transfer_bits;
    // A run no longer than the count cannot include the terminal byte: with count 7 and n 8, the
    // copy moves 7 bytes and leaves the count at 0 for the last one.
    if (run > 0 && run <= ch.count && (ch.mode & decrement_bit) == 0 &&
        std::size_t{ch.address} + run <= 0x10000 && linear + run <= arena_bytes &&
        (transfer_kind == write_transfer || transfer_kind == read_transfer)) {
        if (transfer_kind == write_transfer) {
            std::memcpy(arena() + linear, bytes, run);
        } else {
            std::memcpy(bytes, arena() + linear, run);
        }
        ch.address = static_cast<std::uint16_t>(ch.address + run);
        ch.count = static_cast<std::uint16_t>(ch.count - run);
        // Leaving the last byte to transfer keeps the status bit, the reload and the masking in
        // one place.
        return transfer(channel, bytes[run]);
    }
    bool terminal = false;
    // Blocks that count down, wrap within the page, leave the arena or only verify go byte by
    // byte, as does a single byte; the result is that of the last byte alone.
    for (std::size_t i = 0; i < n; ++i) terminal = transfer(channel, bytes[i]);
    return terminal;
}

ChannelState channel_state(int channel) {
    // Hands out a copy, so changing it does not touch the controller; an invalid channel reads as
    // a masked one with zeroed registers.
    return valid(channel) ? ctl().channels[channel] : ChannelState{};
}

}  // namespace pc::dma
