// The card routines against the PC stand-in: the port orders of the DSP and DMA primitives, the
// start of a recording and of a playback, the blocks of a playback, and the rate of recordings.
#include <gmock/gmock.h>

#include <utility>

#include "card_fixture.h"
#include "platform/pc/dma.h"
#include "platform/pc/dsp.h"
#include "platform/pc/dsp_faults.h"
#include "platform/pc/ivt.h"
#include "platform/pc/pic.h"
#include "voicelib/program_sound.h"
#include "wav_files.h"

namespace {

using test_support::CardTest;
using test_support::dsp_bytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Expected trace entry for one port write. Only direction, port and value are given; at_us keeps
// its default, so the timing of the writes is checked apart, in the reset test below.
pc::PortAccess out(std::uint16_t port, std::uint8_t value) {
    return {true, port, value};
}

// Only the writes of a trace.
std::vector<pc::PortAccess> writes(const std::vector<pc::PortAccess>& trace) {
    // Keeps the order and drops the reads, so the expected lists need not say how often a routine
    // polls the DSP's status before a byte.
    std::vector<pc::PortAccess> w;
    for (const auto& a : trace) {
        if (a.write) w.push_back(a);
    }
    return w;
}

// Fixed to address 0x3573 and count 79 (0x004F), so a test that uses it must pass these. Channel 1
// is masked first (0x05) and unmasked last (0x01), so it cannot run half programmed. The write to
// 0x0C resets the controller's byte flip-flop, without which the low and high bytes sent to 0x02
// and 0x03 could be taken the wrong way round.
std::vector<pc::PortAccess> dmac_writes(std::uint8_t mode, std::uint8_t page) {
    return {out(0x0A, 0x05), out(0x0C, 0x00), out(0x0B, mode), out(0x02, 0x73), out(0x02, 0x35),
            out(0x83, page), out(0x03, 0x4F), out(0x03, 0x00), out(0x0A, 0x01)};
}

TEST_F(CardTest, PrimitivesWriteTheirPortsInOrder) {
    pc::start_trace();
    // 79 is 0x004F, sent low byte first. Bit 7 of the status 0x7F is clear, which means the DSP is
    // ready for a byte.
    write_length(79);
    // writesb reads the write status before each byte.
    EXPECT_THAT(pc::trace(), ElementsAre(pc::PortAccess{false, 0x22C, 0x7F}, out(0x22C, 0x4F),
                                         pc::PortAccess{false, 0x22C, 0x7F}, out(0x22C, 0x00)));

    pc::start_trace();
    // dmac takes no mode and must write 0x45, single transfers from the card to memory, as a
    // recording needs. The 0x49 given to dmac1 below is the other direction, memory to card.
    dmac(2, 0x3573, 79);
    EXPECT_THAT(pc::trace(), ElementsAreArray(dmac_writes(0x45, 0x02)));

    pc::start_trace();
    dmac1(2, 0x3573, 79, 0x49);
    EXPECT_THAT(pc::trace(), ElementsAreArray(dmac_writes(0x49, 0x02)));

    pc::start_trace();
    dmac1(0x1203, 0x3573, 79, 0x49);  // only the low byte of the page reaches 0x83
    EXPECT_THAT(pc::trace(), ElementsAreArray(dmac_writes(0x49, 0x03)));
}

TEST_F(CardTest, DmacProgramsChannelOneForCountPlusOneBytes) {
    // The controller counts transfers less one, so 79 in its count register moves 80 bytes.
    dmac(2, 0x3573, 79);
    const auto ch = pc::dma::channel_state(1);
    EXPECT_EQ(ch.mode, 0x45);
    EXPECT_EQ(ch.page, 2);
    EXPECT_EQ(ch.address, 0x3573);
    EXPECT_EQ(ch.count, 79);
    EXPECT_FALSE(ch.masked);
}

TEST_F(CardTest, ResetWritesTimeConstant156WhetherOrNotTheDspAnswers) {
    for (auto fault : {pc::dsp::testing::Fault::none, pc::dsp::testing::Fault::no_reset_answer,
                       pc::dsp::testing::Fault::deaf}) {
        SCOPED_TRACE(static_cast<int>(fault));
        pc::power_on();
        pc::dsp::testing::set_fault(fault);
        // Cleared by hand, so that the 1 found afterwards can only come from init_sbc, even when
        // the DSP gave no answer.
        sbaudio::reset_sbc = 0;
        pc::start_trace();
        init_sbc();
        const auto w = writes(pc::trace());
        ASSERT_EQ(w.size(), 4u);
        EXPECT_THAT(w,
                    ElementsAre(out(0x226, 1), out(0x226, 0), out(0x22C, 0x40), out(0x22C, 156)));
        EXPECT_EQ(sbaudio::reset_sbc, 1);
        // The 156 reaches the port under each fault, but a deaf DSP is not expected to have taken
        // it, so its state is checked only for the others.
        if (fault != pc::dsp::testing::Fault::deaf) {
            EXPECT_EQ(pc::dsp::state().time_constant, 156);
        }
    }
    // A DSP that answers is read once; the answer is 0xAA.
    pc::power_on();
    pc::start_trace();
    init_sbc();
    int data_reads = 0;
    for (const auto& a : pc::trace()) {
        if (!a.write && a.port == 0x22A) {
            ++data_reads;
            EXPECT_EQ(a.value, 0xAA);
        }
    }
    EXPECT_EQ(data_reads, 1);
}

TEST_F(CardTest, ResetWaitsThreeMillisecondsBetweenItsTwoWrites) {
    pc::start_trace();
    init_sbc();
    std::vector<pc::PortAccess> reset_writes;
    for (const auto& a : pc::trace()) {
        if (a.write && a.port == 0x226) reset_writes.push_back(a);
    }
    // Matched first, because the subtraction below needs both entries, in this order.
    ASSERT_THAT(reset_writes, ElementsAre(out(0x226, 1), out(0x226, 0)));
    EXPECT_GE(reset_writes[1].at_us - reset_writes[0].at_us, 3000u);
}

TEST_F(CardTest, RecordingStartsAtSampleRateThenArmsChannelAndDsp) {
    std::vector<std::int8_t> buffer(40000);
    // Queued before the call, since adc2 does not return to the test until the recording is over
    // and a key is what ends it.
    conio::push_key('x');
    pc::start_trace();
    adc2(buffer.data(), 40000);
    pc::stop_trace();
    const auto w = writes(pc::trace());
    // The start is nineteen writes: 4 of the reset, 2 of the rate, 9 of the DMA channel, 1 that
    // unmasks IRQ 7 and 3 of the DSP's record command with its length. Of the later writes only
    // the last is checked.
    std::vector<pc::PortAccess> head(w.begin(), w.begin() + 19);
    const std::uint16_t base = sbaudio::baseaddress;
    const auto lo = static_cast<std::uint8_t>(base & 0xFF);
    const auto hi = static_cast<std::uint8_t>(base >> 8);
    const auto pg = static_cast<std::uint8_t>(sbaudio::page);
    // 131 is 256 - 1000000 / 8000. The channel is programmed and IRQ 7 open (bit 7 of 0x38 is
    // clear) before command 0x24 sets the DSP going, so neither a sample nor the interrupt finds
    // the other side unprepared.
    EXPECT_THAT(head, ElementsAre(out(0x226, 1), out(0x226, 0), out(0x22C, 0x40), out(0x22C, 156),
                                  out(0x22C, 0x40), out(0x22C, 131),  // the rate of sample_rate
                                  out(0x0A, 0x05), out(0x0C, 0x00), out(0x0B, 0x45), out(0x02, lo),
                                  out(0x02, hi), out(0x83, pg), out(0x03, 0x4F), out(0x03, 0x00),
                                  out(0x0A, 0x01), out(0x21, 0x38), out(0x22C, 0x24),
                                  out(0x22C, 0x4F), out(0x22C, 0x00)));
    // The vector names the recording handler; IRQ 7 is masked again at the end.
    EXPECT_EQ(pc::handler_of_vector(0x0F), &adcisr);
    // 0xB8 is 0x38 with bit 7, the mask of IRQ 7, set again.
    EXPECT_EQ(w.back(), out(0x21, 0xB8));
    // The DMA buffer's address is worked out from its segment and offset.
    const std::uint32_t addr =
        std::uint32_t{FP_SEG(sbaudio::dmabuffer)} * 16 + FP_OFF(sbaudio::dmabuffer);
    // A linear address of 0x23573, for instance, would split into base 0x3573 and page 2.
    EXPECT_EQ(base, addr & 0xFFFF);
    EXPECT_EQ(sbaudio::page, addr >> 16);
    EXPECT_EQ(pc::linear_address(sbaudio::dmabuffer), addr);
    // The controller's 16-bit address does not carry into the page register: a block across a 64
    // KiB boundary would wrap to the start of its page. So the first and the last of the 80 bytes
    // must share a page.
    EXPECT_EQ(addr >> 16, (addr + 79) >> 16) << "dmabuffer crosses a 64 KiB page";
}

TEST_F(CardTest, PlaybackStartsWithResetRateSpeakerThenFirstBlock) {
    std::vector<std::int8_t> sound(50, 3);
    pc::start_trace();
    dac(sound.data(), 50);
    pc::stop_trace();
    const auto w = writes(pc::trace());
    const auto lo = static_cast<std::uint8_t>(sbaudio::baseaddress & 0xFF);
    const auto hi = static_cast<std::uint8_t>(sbaudio::baseaddress >> 8);
    const auto pg = static_cast<std::uint8_t>(sbaudio::page);
    // The 50 samples make one short block, and both the DSP and the DMA controller are given its
    // length less one, 49. Unlike a recording, the DSP has its command (0x14) before the channel
    // is programmed; the transfer can begin only when the channel is unmasked.
    EXPECT_THAT(w, ElementsAre(out(0x226, 1), out(0x226, 0), out(0x22C, 0x40), out(0x22C, 156),
                               out(0x22C, 0x40), out(0x22C, 131), out(0x22C, 0xD1),
                               out(0x22C, 0x14), out(0x22C, 49), out(0x22C, 0),  // DSP first
                               out(0x0A, 0x05), out(0x0C, 0x00), out(0x0B, 0x49), out(0x02, lo),
                               out(0x02, hi), out(0x83, pg), out(0x03, 49), out(0x03, 0),
                               out(0x0A, 0x01), out(0x21, 0x38),     // unmask IRQ 7
                               out(0x21, 0xB8), out(0x22C, 0xD3)));  // mask, speaker off
    EXPECT_EQ(pc::handler_of_vector(0x0F), &dacisr);
}

TEST_F(CardTest, PlaybackWritesTheTimeConstantOfSampleRate) {
    // The constant is the low byte of 256 - 1000000 / rate, in whole numbers. 11025 gives 256 - 90
    // = 166. Where the quotient passes 256 the byte wraps: 1000 gives 256 - 1000 = -744, which is
    // 24, and 3891 gives 256 - 257 = -1, which is 255.
    const std::pair<std::uint16_t, std::uint8_t> cases[] = {
        {8000, 131}, {10000, 156}, {11025, 166}, {4000, 6}, {1000, 24}, {22050, 211}, {3891, 255}};
    std::int8_t one = 0;
    for (auto [rate, tc] : cases) {
        SCOPED_TRACE(rate);
        sample_rate = rate;
        pc::start_trace();
        dac(&one, 1);
        const auto bytes = dsp_bytes(pc::trace());
        ASSERT_GE(bytes.size(), 6u);
        EXPECT_EQ(bytes[2], 0x40);  // after the reset's 0x40, 156
        EXPECT_EQ(bytes[3], tc);
        EXPECT_EQ(pc::dsp::state().time_constant, tc);
    }
}

// The blocks a playback hands to the DSP: the length bytes after each 0x14.
std::vector<unsigned> played_blocks(const std::vector<pc::PortAccess>& trace) {
    // Walks the commands and steps over their arguments, so that a length byte or time constant
    // equal to 0x14 is not taken for a new block. The length is sent low byte first and less one:
    // 0x4F, 0x00 is 79 + 1 = 80 samples.
    const auto bytes = dsp_bytes(trace);
    std::vector<unsigned> blocks;
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (bytes[i] == 0x14) {
            blocks.push_back(bytes[i + 1] + 256u * bytes[i + 2] + 1);
            i += 2;
        } else if (bytes[i] == 0x40) {
            ++i;
        }
    }
    return blocks;
}

TEST_F(CardTest, PlaybackBlocksAndSpeakerFile) {
    test_support::TempDir dir;
    std::string error;
    ASSERT_TRUE(audio::open_speaker_dir(dir.file("out/nested"), error)) << error;
    struct Case {
        std::uint16_t count;
        std::vector<unsigned> blocks;
    };
    std::vector<unsigned> full(500, 80);
    // Blocks hold up to 80 samples: 81 leaves a last block of one, and 40000, more than a signed
    // 16-bit count could hold, makes 500 full ones.
    const Case cases[] = {{0, {}}, {50, {50}}, {81, {80, 1}}, {40000, full}};
    unsigned file_no = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<std::int8_t> sound(c.count);
        for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::int8_t>(i * 7);
        // The lowest sample value, which must come out as 0 on the card's unsigned scale, where
        // silence is 128.
        if (c.count > 0) sound[0] = -128;
        pc::start_trace();
        EXPECT_EQ(dac(sound.data(), c.count), c.count);
        pc::stop_trace();
        EXPECT_EQ(played_blocks(pc::trace()), c.blocks);
        EXPECT_FALSE(pc::dsp::state().speaker_on);
        EXPECT_TRUE(pc::pic::mask() & 0x80);

        char name[32];
        // Files are numbered from 1, one for each call of dac; the playback of no samples takes a
        // number and leaves an empty file too.
        std::snprintf(name, sizeof name, "out/nested/play-%04u.wav", ++file_no);
        const auto wav = test_support::read_u8_wav(dir.file(name));
        EXPECT_EQ(wav.rate_hz, 8000);
        std::vector<std::uint8_t> card(sound.size());
        for (std::size_t i = 0; i < sound.size(); ++i)
            card[i] = static_cast<std::uint8_t>(sound[i] + 128);
        EXPECT_EQ(wav.bytes, card);
    }
}

TEST_F(CardTest, SpeakerFileCarriesTheDspRate) {
    test_support::TempDir dir;
    std::string error;
    ASSERT_TRUE(audio::open_speaker_dir(dir.path().string(), error)) << error;
    sample_rate = 11025;  // time constant 166: the DSP runs at 11111 Hz
    std::vector<std::int8_t> sound(200, 10);
    dac(sound.data(), 200);
    // The constant is rounded, so the true rate is 1000000 / (256 - 166) = 11111, and the file
    // must carry that for its pitch to match the card's.
    EXPECT_EQ(test_support::read_u8_wav(dir.file("play-0001.wav")).rate_hz, 11111);
}

TEST_F(CardTest, SpeakerDirectoryThatCannotBeMadeIsRefused) {
    test_support::TempDir dir;
    // A plain file where a directory is wanted: it can neither hold a subdirectory nor serve as
    // the directory itself.
    test_support::write_wav(dir.file("plain"), 8000, SF_FORMAT_PCM_U8, std::vector<std::int8_t>{0});
    std::string error;
    EXPECT_FALSE(audio::open_speaker_dir(dir.file("plain/sub"), error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(audio::open_speaker_dir(dir.file("plain"), error));
}

// A microphone that hears a steady tone and notes the rates it is sampled at.
class ToneMicrophone final : public audio::Microphone {
  public:
    explicit ToneMicrophone(std::vector<double>* rates) : rates_(rates) {}
    std::uint8_t capture(double rate_hz) override {
        // Notes a rate only when it differs from the last one, so the list holds the changes of
        // rate and not one entry a sample.
        if (rates_->empty() || rates_->back() != rate_hz) rates_->push_back(rate_hz);
        ++captured;
        // A square wave four samples long: two at 200, two at 56, each 72 away from the middle
        // value 128.
        return (captured / 2) % 2 ? 200 : 56;  // loud
    }
    // Read by the key gate and set back by the test between recordings.
    unsigned captured = 0;

  private:
    std::vector<double>* rates_;
};

TEST_F(CardTest, EveryRecordingRunsAtSampleRate) {
    std::vector<double> rates;
    auto mic = std::make_unique<ToneMicrophone>(&rates);
    // Kept because the microphone itself is handed over on the next line, while the test still
    // needs its counter.
    ToneMicrophone* heard = mic.get();
    audio::set_microphone(std::move(mic));
    // Keys pass once 2000 samples have been heard.
    conio::set_key_gate([heard] { return heard->captured >= 2000; });
    std::vector<std::int8_t> buffer(40000);
    auto record = [&] {
        test_support::drain_console_keys();  // the menu's read between two recordings
        conio::push_key('k');
        return adc2(buffer.data(), 40000);
    };

    EXPECT_GE(record(), 1600);  // the first recording after start-up: 8000 Hz, not 10000
    sample_rate = 11025;
    std::int8_t one = 0;
    dac(&one, 1);
    sample_rate = 4000;
    // Shuts the key gate again. With the old count the key would pass at once and the recording
    // could end before it was sampled.
    heard->captured = 0;
    record();  // after a playback at 11025 Hz
    sample_rate = 4000;
    std::vector<std::int8_t> sound(100, 20);
    dac(sound.data(), 100);
    heard->captured = 0;
    record();  // after a speed-changed playback at the same rate
    // Three recordings but two entries, as the last two share a rate. A rate left over from the
    // reset (10000 Hz) or from the playback (11111 Hz) would show up as a further entry.
    EXPECT_THAT(rates, ElementsAre(8000.0, 4000.0));
}

TEST_F(CardTest, CardThatStopsAnsweringEndsPlaybackAndRecording) {
    std::vector<std::int8_t> sound(400, 5);
    for (auto fault : {pc::dsp::testing::Fault::deaf, pc::dsp::testing::Fault::no_interrupt}) {
        SCOPED_TRACE(static_cast<int>(fault));
        pc::power_on();
        pc::dsp::testing::set_fault(fault);
        // A card that takes the first block but never interrupts: only that block goes out.
        EXPECT_EQ(dac(sound.data(), 400), 80);
    }
    // A recording from a card that never interrupts ends at the key, with nothing in it.
    test_support::TempDir dir;
    test_support::write_wav(dir.file("mic.wav"), 8000, SF_FORMAT_PCM_U8,
                            std::vector<std::int8_t>(8000, 90));
    std::string error;
    // There is sound to be heard, so the 0 below comes from the missing interrupts and not from a
    // silent input.
    ASSERT_TRUE(audio::open_microphone_file(dir.file("mic.wav"), error)) << error;
    pc::power_on();
    pc::dsp::testing::set_fault(pc::dsp::testing::Fault::no_interrupt);
    std::vector<std::int8_t> buffer(40000);
    conio::push_key('q');
    EXPECT_EQ(adc2(buffer.data(), 40000), 0);
}

}  // namespace
