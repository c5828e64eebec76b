#include "platform/pc/dsp.h"

#include "platform/card_rates.h"
#include "platform/pc/dsp_faults.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/clock/clock.h"
#include "platform/pc/dma.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"

namespace pc::dsp {
namespace {

using testing::Fault;

constexpr std::uint8_t write_ready = 0x7F;
constexpr std::uint8_t write_busy = 0xFF;
constexpr std::uint8_t data_waiting = 0x80;
constexpr std::uint8_t power_on_time_constant = 156;

struct Command;

struct Block {
    bool active = false;
    bool input = false;
    std::uint32_t bytes_left = 0;
    bool running = false;           // the channel has served it since it started or stalled
    std::uint64_t next_due_us = 0;  // when the next byte moves
};

struct Dsp {
    Fault fault = Fault::none;
    bool reset_latched = false;
    std::deque<std::uint8_t> read_data;
    std::uint8_t last_read = 0xFF;
    const Command* command = nullptr;  // the command taking its parameter bytes
    int params_wanted = 0;
    int params_have = 0;
    std::uint8_t params[2] = {0, 0};
    std::uint8_t time_constant = power_on_time_constant;
    bool speaker_on = false;
    Block block;
    bool irq_raised = false;
    std::vector<std::uint8_t> staging;  // the bytes of one transfer
};

[[gnu::always_inline]] inline Dsp& dsp() {
    static Dsp d;
    return d;
}

std::uint64_t sample_period_us() {
    return card::period_us(dsp().time_constant);
}
double rate_hz() {
    return card::rate_hz(dsp().time_constant);
}

void raise_irq() {
    Dsp& d = dsp();
    if (d.fault == Fault::no_interrupt) return;
    d.irq_raised = true;
    pic::raise(irq);
}

void lower_irq() {
    dsp().irq_raised = false;
    pic::lower(irq);
}

// Whether the channel serves the block: unmasked, and not set for the other direction. A
// recording's channel left running (a program that starts a playback before it sets the
// channel again) would otherwise store the card's bytes over the sound and play them.
bool channel_serves(const Block& b) {
    constexpr std::uint8_t transfer_bits = 0x0C, write_memory = 0x04, read_memory = 0x08;
    if (!dma::ready(dma_channel)) return false;
    const std::uint8_t transfer = dma::channel_state(dma_channel).mode & transfer_bits;
    return transfer != (b.input ? read_memory : write_memory);
}

// Moves the next n bytes of the block through the channel in one transfer (n at most the bytes
// left to the block's length and to the channel's terminal count); true when the block is done.
bool move_bytes(std::size_t n) {
    Dsp& d = dsp();
    if (d.staging.size() < n) d.staging.resize(n);
    std::uint8_t* bytes = d.staging.data();
    if (d.block.input) {
        audio::microphone().capture_block(rate_hz(), bytes, n);
        audio::tap_heard(bytes, n);
    } else {
        std::fill_n(bytes, n, std::uint8_t{0});
    }
    const bool terminal = dma::transfer_block(dma_channel, bytes, n);
    if (!d.block.input && d.speaker_on) audio::speaker().play_block(bytes, n);
    d.block.bytes_left -= static_cast<std::uint32_t>(n);
    return d.block.bytes_left == 0 || terminal;
}

// The bytes the block still moves: to its length, or to the channel's terminal count first.
std::uint32_t bytes_to_end() {
    return std::min(dsp().block.bytes_left, dma::bytes_to_terminal(dma_channel));
}

void end_block() {
    dsp().block = Block{};
    raise_irq();
}

// How many bytes the device behind the block lets move now; audio::unlimited when the
// device never makes the card wait, so the card's own clock paces the block.
std::size_t device_allows() {
    Dsp& d = dsp();
    if (d.block.input) return audio::microphone().available(rate_hz());
    return d.speaker_on ? audio::speaker().room() : audio::unlimited;
}

// Moves the bytes of the block that are due, all in one transfer, and answers when the next
// are: now when something moved; when the clock paces the block, the time of its last byte but
// one (a clock that jumps lands there, so the main flow sees what the block's bytes brought,
// a key gate that opened, before their interrupt), or of its last when one is left; device_due
// when a real device paces it; nothing_due when the block waits for the channel.
[[gnu::noinline]] std::uint64_t advance_block(std::uint64_t now) {
    Dsp& d = dsp();
    const std::uint64_t period = sample_period_us();
    bool moved = false;
    while (d.block.active) {
        if (!d.block.running) {
            if (!channel_serves(d.block)) break;
            d.block.running = true;
            d.block.next_due_us = now + period;
        }
        const std::size_t allowed = device_allows();
        std::size_t n = allowed;
        if (allowed != audio::unlimited) {
            // A real device paces the block: bytes move as it delivers or takes them. The
            // schedule stays current, for a device that falls back to silence.
            if (allowed == 0) return moved ? now : device_due;
            d.block.next_due_us = now + period;
        } else if (d.block.next_due_us > now) {
            if (moved) return now;
            // Nothing moves before the next byte.
            ticker_answer_holds(d.block.next_due_us);
            const std::uint32_t left = std::max<std::uint32_t>(bytes_to_end(), 1);
            return d.block.next_due_us + (left - std::min<std::uint32_t>(left, 2)) * period;
        } else {
            n = static_cast<std::size_t>((now - d.block.next_due_us) / period + 1);
        }
        if (!channel_serves(d.block)) {  // stalled until the channel serves it again
            d.block.running = false;
            break;
        }
        n = std::min<std::size_t>(n, bytes_to_end());
        moved = true;
        if (move_bytes(n)) {
            end_block();
            break;
        }
        if (allowed == audio::unlimited) d.block.next_due_us += n * period;
    }
    return moved ? now : nothing_due;
}

// The same, at once when no block is in flight (a window of a handler, of most of the flow):
// nothing is then due until a command at the DSP's own ports starts one.
std::uint64_t advance(std::uint64_t now) {
    if (dsp().block.active) return advance_block(now);
    ticker_idle_until_written(base_port, last_port);
    return nothing_due;
}

// Speaker off while an output block is in flight: its bytes play out at once.
void play_out_block() {
    Dsp& d = dsp();
    if (!d.block.active || d.block.input) return;
    if (channel_serves(d.block) && move_bytes(bytes_to_end())) {
        end_block();
        return;
    }
    d.block = Block{};  // the channel stopped serving it: the rest is never played
}

void set_speaker(bool on) {
    Dsp& d = dsp();
    if (on == d.speaker_on) return;
    if (on) {
        d.speaker_on = true;
        // The card plays or records, never both: while it plays, the microphone is closed, so
        // that the desktop does not show it in use and the server does not serve it.
        audio::microphone().sleep();
        audio::speaker().speaker_on(rate_hz());
    } else {
        play_out_block();
        d.speaker_on = false;
        audio::speaker().speaker_off();
    }
}

void start_block(bool input) {
    Dsp& d = dsp();
    // A new block replaces one in flight.
    d.block = Block{};
    d.block.active = true;
    d.block.input = input;
    d.block.bytes_left = std::uint32_t{d.params[0]} + (std::uint32_t{d.params[1]} << 8) + 1;
    if (input) audio::microphone().start(rate_hz());
}

// The commands the DSP knows: the byte, how many parameter bytes follow it, and what it does
// once they are in. Any other byte is ignored, and the byte after it is read as a command.
struct Command {
    std::uint8_t code;
    int parameters;
    void (*run)(Dsp& d);
};

constexpr Command commands[] = {
    {cmd_time_constant, 1, [](Dsp& d) { d.time_constant = d.params[0]; }},
    {cmd_output_8bit, 2, [](Dsp&) { start_block(false); }},
    {cmd_input_8bit, 2, [](Dsp&) { start_block(true); }},
    {cmd_speaker_on, 0, [](Dsp&) { set_speaker(true); }},
    {cmd_speaker_off, 0, [](Dsp&) { set_speaker(false); }},
};

const Command* find_command(std::uint8_t code) {
    for (const Command& c : commands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

void take_byte(std::uint8_t value) {
    Dsp& d = dsp();
    if (d.fault == Fault::deaf) return;
    if (d.command == nullptr) {
        d.command = find_command(value);
        if (d.command == nullptr) return;
        d.params_wanted = d.command->parameters;
        d.params_have = 0;
    } else {
        d.params[d.params_have++] = value;
    }
    if (d.params_have == d.params_wanted) {
        const Command* command = d.command;
        d.command = nullptr;
        command->run(d);
    }
}

void do_reset() {
    Dsp& d = dsp();
    d.block = Block{};
    audio::microphone().rest();
    if (d.speaker_on) {
        d.speaker_on = false;
        audio::speaker().speaker_off();
    }
    lower_irq();
    d.command = nullptr;
    d.params_wanted = 0;
    d.params_have = 0;
    d.read_data.clear();
    if (d.fault == Fault::none || d.fault == Fault::no_interrupt)
        d.read_data.push_back(reset_answer);
}

std::uint8_t read_port(std::uint16_t port) {
    Dsp& d = dsp();
    switch (port) {
        case read_data_port:
            if (!d.read_data.empty()) {
                d.last_read = d.read_data.front();
                d.read_data.pop_front();
            }
            return d.last_read;
        case write_port:
            return d.fault == Fault::deaf ? write_busy : write_ready;
        case read_status_port:
            lower_irq();
            return d.read_data.empty() ? 0x00 : data_waiting;
        default:
            return 0xFF;
    }
}

void write_port_byte(std::uint16_t port, std::uint8_t value) {
    Dsp& d = dsp();
    if (port == reset_port) {
        if (value & 1) {
            d.reset_latched = true;
        } else if (d.reset_latched) {
            d.reset_latched = false;
            do_reset();
        }
    } else if (port == write_port) {
        take_byte(value);
    }
}

}  // namespace

void attach() {
    claim_ports(base_port, last_port, read_port, write_port_byte);
    set_ticker(dsp_ticker, advance);
}

void reset() {
    Dsp& d = dsp();
    if (d.speaker_on) audio::speaker().speaker_off();
    d = Dsp{};
}

namespace testing {
void set_fault(Fault fault) {
    dsp().fault = fault;
}
}  // namespace testing

State state() {
    const Dsp& d = dsp();
    return State{d.time_constant, d.speaker_on,       d.block.active,
                 d.block.input,   d.block.bytes_left, d.irq_raised};
}

}  // namespace pc::dsp
