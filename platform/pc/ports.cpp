#include "platform/pc/ports.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/clock/clock.h"

namespace pc {
namespace {

struct Claim {
    port_reader reader;
    port_writer writer;
    // The same when they are plain functions, called without their std::function.
    std::uint8_t (*read_function)(std::uint16_t) = nullptr;
    void (*write_function)(std::uint16_t, std::uint8_t) = nullptr;
};

// The PC's I/O space as the stand-in decodes it: the low 10 bits, as the ISA bus does.
constexpr std::size_t decoded_ports = 0x400;

struct Bus {
    std::array<Claim, decoded_ports> claims;
    std::vector<std::uint16_t> claimed;  // the ports with a claim, for the release
    std::vector<PortAccess> trace;
};

Bus& bus() {
    static Bus b;
    return b;
}

// Every access looks at these: the claims without the guard of bus()'s first call.
Claim* const claims = bus().claims.data();
bool tracing = false;

const Claim& claim_of(std::uint16_t port) {
    return claims[port % decoded_ports];
}

void record(bool write, std::uint16_t port, std::uint8_t value) {
    if (tracing) bus().trace.push_back(PortAccess{write, port, value, now_us()});
}

}  // namespace

void claim_ports(std::uint16_t first, std::uint16_t last, port_reader reader, port_writer writer) {
    for (std::uint32_t p = first; p <= last && p < decoded_ports; ++p) {
        Claim& claim = bus().claims[p];
        if (claim.reader || claim.writer) {
            std::fprintf(stderr, "PC stand-in: port 0x%03X is claimed twice\n",
                         static_cast<unsigned>(p));
            std::abort();
        }
        claim = Claim{reader, writer};
        if (const auto* f = reader.target<std::uint8_t (*)(std::uint16_t)>())
            claim.read_function = *f;
        if (const auto* f = writer.target<void (*)(std::uint16_t, std::uint8_t)>())
            claim.write_function = *f;
        bus().claimed.push_back(static_cast<std::uint16_t>(p));
    }
}

void release_all_ports() {
    for (const std::uint16_t p : bus().claimed) bus().claims[p] = Claim{};
    bus().claimed.clear();
}

void start_trace() {
    bus().trace.clear();
    tracing = true;
}

void stop_trace() {
    tracing = false;
}

const std::vector<PortAccess>& trace() {
    // This is the live vector, so a caller that needs the entries after the next start_trace must
    // copy them.
    return bus().trace;
}

}  // namespace pc

// Each access's window is named by the place in the main flow that made it.
std::uint8_t inportb(std::uint16_t port) {
    pc::interrupt_window_at(__builtin_return_address(0));
    const auto& c = pc::claim_of(port);
    const std::uint8_t value = c.read_function != nullptr ? c.read_function(port)
                               : c.reader                 ? c.reader(port)
                                                          : 0xFF;
    pc::record(false, port, value);
    return value;
}

void outportb(std::uint16_t port, std::uint8_t value) {
    pc::interrupt_window_at(__builtin_return_address(0));
    pc::record(true, port, value);
    const auto& c = pc::claim_of(port);
    if (c.write_function != nullptr) {
        c.write_function(port, value);
    } else if (c.writer) {
        c.writer(port, value);
    }
    pc::note_port_written(static_cast<std::uint16_t>(port % pc::decoded_ports));
}
