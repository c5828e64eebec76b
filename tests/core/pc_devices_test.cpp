// The PC stand-in's devices on their own: the DMA channel's counting and page wrap, the PIC's
// mask, in-service state and vector, the DSP's timing of a block.
#include "platform/pc/dma.h"
#include "platform/pc/dsp.h"
#include "platform/pc/ivt.h"
#include "platform/pc/pic.h"
#include "tests/unit/card_fixture.h"

namespace {

using test_support::CardTest;

void program_channel1(std::uint8_t mode, std::uint8_t page, std::uint16_t address,
                      std::uint16_t count) {
    outportb(0x0A, 0x05);
    outportb(0x0C, 0);
    outportb(0x0B, mode);
    outportb(0x02, address & 0xFF);
    outportb(0x02, address >> 8);
    outportb(0x83, page);
    outportb(0x03, count & 0xFF);
    outportb(0x03, count >> 8);
    outportb(0x0A, 0x01);
}

TEST_F(CardTest, DmaMovesCountPlusOneBytesAndWrapsInsideItsPage) {
    std::uint8_t* mem = pc::arena();
    program_channel1(0x45, 0x05, 0xFFFE, 3);
    for (std::uint8_t b = 1; b <= 4; ++b) {
        std::uint8_t byte = b;
        EXPECT_EQ(pc::dma::transfer(1, byte), b == 4) << "terminal count at the 4th byte";
    }
    EXPECT_EQ(mem[0x5FFFE], 1);
    EXPECT_EQ(mem[0x5FFFF], 2);
    EXPECT_EQ(mem[0x50000], 3);  // not 0x60000: the page register never changes
    EXPECT_EQ(mem[0x50001], 4);
    EXPECT_FALSE(pc::dma::ready(1)) << "masked itself at terminal count";
    std::uint8_t more = 9;
    EXPECT_FALSE(pc::dma::transfer(1, more));
    EXPECT_EQ(mem[0x50002], 0);

    // Memory to card reads the same bytes back.
    program_channel1(0x49, 0x05, 0xFFFF, 1);
    std::uint8_t a = 0, b = 0;
    pc::dma::transfer(1, a);
    pc::dma::transfer(1, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    // An unclaimed port reads 0xFF.
    EXPECT_EQ(inportb(0x300), 0xFF);
}

int served = 0;
void counting_handler() {
    ++served;
    // The handler's own windows serve nothing, even with a new request waiting.
    pc::pic::raise(7);
    inportb(0x21);
}

TEST_F(CardTest, PicServesIrq7ThroughVector0FWhenUnmaskedAndFree) {
    served = 0;
    const pc::far_address isr = pc::handler_address(counting_handler);
    EXPECT_EQ(pc::handler_address(counting_handler), isr);
    pc::poke(0, 0x3C, isr.offset);
    pc::poke(0, 0x3E, isr.segment);

    pc::pic::raise(7);
    pc::interrupt_window();
    EXPECT_EQ(served, 0) << "masked at power-on";
    outportb(0x21, 0x38);  // unmask IRQ 7
    pc::interrupt_window();
    EXPECT_EQ(served, 1);
    EXPECT_EQ(pc::pic::in_service(), 0x80);
    // The request raised inside the handler waits until the end of interrupt.
    pc::interrupt_window();
    EXPECT_EQ(served, 1);
    outportb(0x20, 0x20);
    pc::interrupt_window();
    EXPECT_EQ(served, 2);

    // An entry that names no handler: the request is dropped.
    outportb(0x20, 0x20);
    pc::poke(0, 0x3C, 0x1234);
    pc::pic::raise(7);
    pc::interrupt_window();
    EXPECT_EQ(served, 2);
    EXPECT_EQ(pc::pic::requests() & 0x80, 0);
}

// The time from the moment a block can start to its interrupt request.
TEST_F(CardTest, DspBlockStartsWhenCommandAndChannelAreBothThere) {
    struct Case {
        std::uint8_t tc;
        bool command_first;
    };
    for (const Case c : {Case{131, true}, Case{131, false}, Case{166, true}, Case{6, false}}) {
        SCOPED_TRACE(int{c.tc});
        pc::power_on();
        init_sbc();
        writesb(0x40);
        writesb(c.tc);
        outportb(0x0A, 0x05);
        if (c.command_first) {
            writesb(0x24);
            write_length(79);
            delay(50);  // the channel is masked: nothing moves
            EXPECT_EQ(pc::dsp::state().block_bytes_left, 80u);
            dmac(1, 0, 79);
        } else {
            dmac(1, 0, 79);
            delay(50);  // no command yet
            writesb(0x24);
            write_length(79);
        }
        const std::uint64_t start = pc::now_us();
        const std::uint64_t block_us = 80u * (256u - c.tc);
        while ((pc::pic::requests() & 0x80) == 0 && pc::now_us() < start + 2 * block_us)
            pc::interrupt_window();
        const std::uint64_t took = pc::now_us() - start;
        EXPECT_GE(took, block_us - 10);
        EXPECT_LE(took, block_us + 10);
        // Reading the status port acknowledges it.
        inportb(0x22E);
        EXPECT_EQ(pc::pic::requests() & 0x80, 0);
    }
}

TEST_F(CardTest, DmaMasterClearAndTheMaskRegisters) {
    struct Case {
        std::uint16_t port;
        std::uint8_t value;
        bool channel1_ready;
    };
    for (const Case c : {Case{0x0D, 0x00, false},     // master clear: every channel masked
                         Case{0x0E, 0x00, true},      // clear all masks
                         Case{0x0F, 0x0D, true},      // write all masks: 1101, channel 1 free
                         Case{0x0F, 0x02, false}}) {  // channel 1 masked
        SCOPED_TRACE(c.port);
        program_channel1(0x45, 0x05, 0x1000, 3);
        outportb(c.port, c.value);
        EXPECT_EQ(pc::dma::ready(1), c.channel1_ready);
    }
    // After a master clear the flip-flop starts at the low byte again and the controller
    // still answers on its ports.
    outportb(0x02, 0x34);
    outportb(0x0D, 0);
    outportb(0x02, 0x78);
    outportb(0x02, 0x56);
    EXPECT_EQ(pc::dma::channel_state(1).base_address, 0x5678);
}

TEST_F(CardTest, ParameterBytesThatLookLikeCommandsAreParameters) {
    init_sbc();
    dmac(1, 0, 79);
    writesb(0x40);
    writesb(0x14);  // time constant 0x14, not the output command
    EXPECT_EQ(pc::dsp::state().time_constant, 0x14);
    EXPECT_FALSE(pc::dsp::state().block_active);
    writesb(0x24);  // input, with a length whose bytes are 0xD1 and 0x00: no speaker on
    writesb(0xD1);
    writesb(0x00);
    EXPECT_TRUE(pc::dsp::state().block_input);
    EXPECT_EQ(pc::dsp::state().block_bytes_left, 0xD2u);
    EXPECT_FALSE(pc::dsp::state().speaker_on);
    // An unknown byte is skipped; the next is a command again.
    writesb(0x99);
    writesb(0xD1);
    EXPECT_TRUE(pc::dsp::state().speaker_on);
}

TEST(MachineWiring, APortClaimedTwiceStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            pc::power_on();
            pc::claim_ports(0x221, 0x221, nullptr, [](std::uint16_t, std::uint8_t) {});
        },
        "port 0x221 is claimed twice");
}

}  // namespace
