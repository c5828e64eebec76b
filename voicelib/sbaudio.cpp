#include "voicelib/sbaudio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/level_meter.h"
#include "platform/clock/clock.h"
#include "platform/conio/conio.h"
#include "platform/pc/ivt.h"
#include "platform/pc/memory.h"
#include "platform/pc/ports.h"
#include "platform/report.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"

namespace sbaudio {

std::uint8_t* dmabuffer = nullptr;
std::uint16_t baseaddress = 0;
std::uint16_t page = 0;
std::int8_t* micbuffer = nullptr;
pc::shared_u16 buffercount;
std::uint16_t globalmaxbuffer = block_size;
std::uint8_t reset_sbc = 0;
std::uint16_t dac_length = 0;
endpoint::Seen last_seen;
endpoint::Stop last_stop = endpoint::Stop::rule;

void reset_transfer_state() {
    if (dmabuffer != nullptr) std::memset(dmabuffer, 0, block_size);
    baseaddress = 0;
    page = 0;
    micbuffer = nullptr;
    buffercount = 0;
    globalmaxbuffer = block_size;
    reset_sbc = 0;
    dac_length = 0;
    last_seen = {};
    last_stop = endpoint::Stop::rule;
}

}  // namespace sbaudio

namespace {

using namespace sbaudio;

// Card ports, at base 0x220.
constexpr std::uint16_t dsp_reset = 0x226;
constexpr std::uint16_t dsp_read_data = 0x22A;
constexpr std::uint16_t dsp_write = 0x22C;
constexpr std::uint16_t dsp_read_status = 0x22E;

// DSP bytes.
constexpr std::uint8_t dsp_ready_answer = 0xAA;
constexpr std::uint8_t dsp_set_time_constant = 0x40;
constexpr std::uint8_t dsp_dma_output = 0x14;
constexpr std::uint8_t dsp_dma_input = 0x24;
constexpr std::uint8_t dsp_speaker_on = 0xD1;
constexpr std::uint8_t dsp_speaker_off = 0xD3;
constexpr std::uint8_t reset_time_constant = 156;  // 10000 Hz
constexpr int reset_answer_reads = 1000;

// 8237 channel 1 and its page register.
constexpr std::uint16_t dma_mask = 0x0A;
constexpr std::uint16_t dma_flip_flop = 0x0C;
constexpr std::uint16_t dma_mode = 0x0B;
constexpr std::uint16_t dma_address = 0x02;
constexpr std::uint16_t dma_page = 0x83;
constexpr std::uint16_t dma_count = 0x03;
constexpr std::uint8_t mask_channel1 = 0x05;
constexpr std::uint8_t unmask_channel1 = 0x01;
constexpr std::uint8_t mode_card_to_memory = 0x45;
constexpr std::uint8_t mode_memory_to_card = 0x49;

// Master 8259, IRQ 7 on vector 0Fh (table entry at linear 0x3C).
constexpr std::uint16_t pic_command = 0x20;
constexpr std::uint16_t pic_mask = 0x21;
constexpr std::uint8_t end_of_interrupt = 0x20;
constexpr std::uint8_t irq7_bit = 0x80;
constexpr std::uint16_t vector_0f_offset = 0x3C;
constexpr std::uint16_t vector_0f_segment = 0x3E;

// The card answers in microseconds; these bounds only keep a card that stopped answering from
// hanging the program.
constexpr std::uint64_t reset_answer_bound_us = 1'000'000;
constexpr std::uint64_t write_status_bound_us = 1'000'000;
constexpr std::uint64_t playback_slack_us = 3'000'000;

constexpr std::uint16_t last_of_block = block_size - 1;  // 79: block sizes are written minus one

// The DSP's time constant for sample_rate. A rate of 0 has none; it gets the slowest rate the
// DSP has (time constant 0, 3906 Hz).
std::uint8_t time_constant_of_sample_rate() {
    return sample_rate == 0 ? 0 : time_constant(sample_rate);
}

// The physical address of dmabuffer: segment * 16 + offset, split into the channel's address
// register (low 16 bits) and page register (bits 16-19).
void locate_dmabuffer() {
    if (dmabuffer == nullptr) dmabuffer = pc::data_segment_alloc(block_size);
    const std::uint16_t segment = FP_SEG(dmabuffer);
    const std::uint16_t offset = FP_OFF(dmabuffer);
    const std::uint32_t addr = std::uint32_t{segment} * 16 + offset;
    baseaddress = static_cast<std::uint16_t>(addr & 0xFFFF);
    page = static_cast<std::uint16_t>((addr & 0xF0000) >> 16);
}

// Writes the handler's far address into the table entry of vector 0Fh.
void install_handler(pc::interrupt_handler handler) {
    const pc::far_address isr = pc::handler_address(handler);
    const std::uint16_t tsr_offset = isr.offset;
    const std::uint16_t tsr_segment = isr.segment;
    pc::poke(0, vector_0f_offset, tsr_offset);
    pc::poke(0, vector_0f_segment, tsr_segment);
}

void unmask_irq7() {
    const std::uint8_t m = inportb(pic_mask);
    outportb(pic_mask, static_cast<std::uint8_t>(m & ~irq7_bit));
}

void mask_irq7() {
    const std::uint8_t m = inportb(pic_mask);
    outportb(pic_mask, static_cast<std::uint8_t>(m | irq7_bit));
}

// Memory format to card format and back: add 128 modulo 256.
std::uint8_t to_card(std::int8_t sample) {
    return static_cast<std::uint8_t>(sample + 128);
}
std::int8_t to_memory(std::uint8_t sample) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(sample + 128));
}

// Starts the next playback block from micbuffer: up to 80 samples, none past globalmaxbuffer
// (and, for the first block, none past dac_length). Returns how many it took.
std::uint16_t fill_dac_block(std::uint16_t limit) {
    std::uint16_t n = 0;
    for (std::uint16_t i = 0; i < block_size && buffercount < limit; ++i) {
        dmabuffer[i] = to_card(micbuffer[buffercount]);
        ++buffercount;
        ++n;
    }
    return n;
}

void start_dac_block(std::uint16_t n) {
    if (n == 0) return;
    const std::uint16_t length = static_cast<std::uint16_t>(n - 1);
    writesb(dsp_dma_output);
    write_length(length);
    dmac1(page, baseaddress, length, mode_memory_to_card);
}

}  // namespace

void init_sbc() {
    outportb(dsp_reset, 1);
    delay(3);
    outportb(dsp_reset, 0);
    const std::uint64_t deadline = pc::now_us() + reset_answer_bound_us;
    for (int tries = 0; tries < reset_answer_reads; ++tries) {
        bool waiting = false;
        while (!(waiting = (inportb(dsp_read_status) & 0x80) != 0) && pc::now_us() < deadline) {
        }
        if (!waiting) break;  // no answer within the bound
        if (inportb(dsp_read_data) == dsp_ready_answer) break;
    }
    writesb(dsp_set_time_constant);
    writesb(reset_time_constant);
    reset_sbc = 1;
}

void writesb(std::uint8_t sss) {
    const std::uint64_t deadline = pc::now_us() + write_status_bound_us;
    while ((inportb(dsp_write) & 0x80) != 0 && pc::now_us() < deadline) {
    }
    outportb(dsp_write, sss);
}

void write_length(std::uint16_t length) {
    writesb(static_cast<std::uint8_t>(length & 0xFF));
    writesb(static_cast<std::uint8_t>((length & 0xFF00) >> 8));
}

void dmac(std::uint16_t page, std::uint16_t base, std::uint16_t length) {
    dmac1(page, base, length, mode_card_to_memory);
}

void dmac1(std::uint16_t page, std::uint16_t base, std::uint16_t length, std::uint8_t mode) {
    outportb(dma_mask, mask_channel1);
    outportb(dma_flip_flop, 0x00);
    outportb(dma_mode, mode);
    outportb(dma_address, static_cast<std::uint8_t>(base & 0xFF));
    outportb(dma_address, static_cast<std::uint8_t>(base >> 8));
    outportb(dma_page, static_cast<std::uint8_t>(page & 0xFF));
    outportb(dma_count, static_cast<std::uint8_t>(length & 0xFF));
    outportb(dma_count, static_cast<std::uint8_t>(length >> 8));
    outportb(dma_mask, unmask_channel1);
}

// --- Recording ---

void initial_adc_transfer() {
    if (reset_sbc == 0) init_sbc();
    // Every recording runs at sample_rate, so that what is saved and played carries its true
    // rate (the reset alone would leave 10000 Hz, a playback the rate it played at).
    writesb(dsp_set_time_constant);
    writesb(time_constant_of_sample_rate());
    install_handler(adcisr);
    dmac(page, baseaddress, last_of_block);
    unmask_irq7();
    writesb(dsp_dma_input);
    write_length(last_of_block);
}

namespace {

// The handler's store of a block while no device has anything due, all at once: its loop's
// windows (three a sample, and the check that stops it short of the block's end) then only move
// the clock on, and nothing but the handler touches buffercount meanwhile.
void store_block_at_once() {
    const std::uint16_t have = buffercount.load_quiet();
    const std::uint16_t n =
        have < globalmaxbuffer ? std::min<std::uint16_t>(block_size, globalmaxbuffer - have) : 0;
    std::int8_t* const stored = micbuffer + have;
    const std::uint8_t* const recorded = dmabuffer;
    // Adding 128 to each byte flips its top bit: eight bytes at a time, then the rest.
    constexpr std::uint64_t top_bits = 0x8080808080808080u;
    std::uint16_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, recorded + i, sizeof eight);
        eight ^= top_bits;
        std::memcpy(stored + i, &eight, sizeof eight);
    }
    for (; i < n; ++i) stored[i] = to_memory(recorded[i]);
    buffercount.store_quiet(static_cast<std::uint16_t>(have + n));
    pc::pass_quiet_handler_windows(3u * n + (n < block_size ? 1u : 0u));
}

}  // namespace

// Run when the DSP has recorded a block: store it, start the next one, end the interrupt.
void adcisr() {
    inportb(dsp_read_status);
    if (pc::handler_windows_quiet()) {
        store_block_at_once();
    } else {
        for (std::uint16_t i = 0; i < block_size && buffercount < globalmaxbuffer; ++i) {
            micbuffer[buffercount] = to_memory(dmabuffer[i]);
            ++buffercount;
        }
    }
    // The card goes on recording, into dmabuffer only once the buffer is full.
    dmac(page, baseaddress, last_of_block);
    writesb(dsp_dma_input);
    write_length(last_of_block);
    outportb(pic_command, end_of_interrupt);
}

namespace {

// A restart drops the judged block and the one after it, the most that has arrived when blocks
// come one at a time. A device that delivers in bursts may have brought more: that begins the
// recording again, as it would have on a card that delivers block by block. The card's
// interrupt waits while the buffer moves.
void restart_recording(std::uint16_t dropped) {
    mask_irq7();
    const std::uint16_t arrived = buffercount;
    const std::uint16_t kept =
        arrived > dropped ? static_cast<std::uint16_t>(arrived - dropped) : 0;
    if (kept > 0) std::memmove(micbuffer, micbuffer + dropped, kept);
    buffercount = kept;
    unmask_irq7();
}

}  // namespace

// Records until the end-point rule (voicelib/endpoint.h) ends the utterance, each block judged
// once the block after it has begun to arrive; a key ends it at once.
std::uint16_t adc2(std::int8_t* buffer, std::uint16_t maxbuffer) {
    micbuffer = buffer;
    locate_dmabuffer();
    globalmaxbuffer = maxbuffer;
    buffercount = 0;
    audio::recording_started();
    initial_adc_transfer();
    endpoint::Rule rule;
    rule.kind = endpoint_mark;
    last_stop = endpoint::Stop::rule;
    bool ended = false;                  // the rule or a key ended the utterance
    std::uint16_t rule_end = maxbuffer;  // where the rule ended the utterance
    while (!ended) {
        const std::uint16_t next_end = static_cast<std::uint16_t>((rule.blocks + 1) * block_size);
        bool idle = true;  // the round only looked: no block to judge, no key
        if (next_end < buffercount) {
            idle = false;
            const std::uint16_t eng =
                endpoint::block_energy(micbuffer + std::uint32_t{rule.blocks} * block_size);
            const std::uint16_t mark = rule.mark();  // the mark this block is judged against
            const endpoint::Verdict verdict = rule.judge(eng);
            if (verdict == endpoint::Verdict::restart) {
                restart_recording(static_cast<std::uint16_t>(next_end + block_size));
            } else if (verdict == endpoint::Verdict::end) {
                ended = true;
                rule_end = static_cast<std::uint16_t>(next_end + block_size);
            }
            // The blocks judged so far (reading buffercount here would be one more interrupt
            // window).
            audio::recording_progress(eng, std::size_t{rule.blocks} * block_size, maxbuffer,
                                      verdict == endpoint::Verdict::restart, mark);
        }
        if (bioskey(1) != 0) {
            idle = false;
            bioskey(0);
            if (!ended) last_stop = endpoint::Stop::key;
            ended = true;
        }
        pc::round_over(idle);
    }
    last_seen = rule.seen;
    last_seen.device_lost = audio::LevelMeter::lost_in_recording();
    audio::recording_over();
    while (bioskey(1) != 0) bioskey(0);
    mask_irq7();
    // Blocks that came after the ending one and the one after it (in a burst, or while the
    // recording stopped) are not the utterance's.
    return std::min<std::uint16_t>(buffercount, rule_end);
}

void report_recording(std::uint16_t kept, bool too_short) {
    const std::string line = endpoint::why(last_seen, last_stop, kept, sample_rate, too_short);
    if (!line.empty()) platform::report("%s", line.c_str());
}

// --- Playback ---

void initial_dac_transfer() {
    if (reset_sbc == 0) init_sbc();
    const std::uint8_t tc = time_constant_of_sample_rate();
    writesb(dsp_set_time_constant);
    writesb(tc);
    writesb(dsp_speaker_on);
    install_handler(dacisr);
    start_dac_block(fill_dac_block(dac_length));
    unmask_irq7();
}

// Run when the DSP has taken a block: hand over the next one, end the interrupt.
void dacisr() {
    inportb(dsp_read_status);
    start_dac_block(fill_dac_block(globalmaxbuffer));
    outportb(pic_command, end_of_interrupt);
}

std::uint16_t dac(const std::int8_t* buffer, std::uint16_t maxbuffer) {
    init_sbc();
    // The handler only reads the samples.
    micbuffer = const_cast<std::int8_t*>(buffer);
    locate_dmabuffer();
    globalmaxbuffer = maxbuffer;
    buffercount = 0;
    dac_length = maxbuffer;
    initial_dac_transfer();
    // The card needs maxbuffer sample times; a card that stops interrupting is given up on a
    // few seconds after that.
    const std::uint64_t needed_us =
        std::uint64_t{maxbuffer} * (256u - time_constant_of_sample_rate());
    const std::uint64_t deadline = pc::now_us() + needed_us + playback_slack_us;
    while (buffercount < globalmaxbuffer && pc::now_us() < deadline) pc::round_over(true);
    mask_irq7();
    writesb(dsp_speaker_off);
    return buffercount;
}
