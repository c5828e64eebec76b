// The I/O port bus of the PC stand-in. inportb/outportb dispatch by address to the device that
// claims the port (DSP 0x220-0x22F, DMA 0x00-0x0F and its page registers, PIC 0x20/0x21); an
// unclaimed port reads 0xFF and ignores writes. Every access is an interrupt window, passed
// before the access itself; a write is also activity of the main flow (pc::note_activity). A
// trace of the accesses can be recorded for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);

namespace pc {

using port_reader = std::function<std::uint8_t(std::uint16_t port)>;
using port_writer = std::function<void(std::uint16_t port, std::uint8_t value)>;

// A device claims the ports first to last (inclusive) when the machine is built. Two devices on
// one port is a wiring fault: the second claim is refused with a message naming the port, and
// the program stops.
void claim_ports(std::uint16_t first, std::uint16_t last, port_reader reader, port_writer writer);

// Removes every claim: the bus of a machine not yet built.
void release_all_ports();

struct PortAccess {
    bool write = false;
    std::uint16_t port = 0;
    std::uint8_t value = 0;   // the byte written, or the byte read
    std::uint64_t at_us = 0;  // the machine's time of the access (not compared)
    bool operator==(const PortAccess& other) const {
        return write == other.write && port == other.port && value == other.value;
    }
};

// Recording of port accesses: start_trace clears and starts, stop_trace stops; the trace keeps
// what was recorded until the next start.
void start_trace();
void stop_trace();
const std::vector<PortAccess>& trace();

}  // namespace pc
