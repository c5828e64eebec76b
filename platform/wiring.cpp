// The board wired to the console: see wiring.h.

#include "platform/wiring.h"

#include <cstring>

#include "platform/audio/audio.h"
#include "platform/clock/clock.h"
#include "platform/conio/conio.h"
#include "platform/pc/board.h"
#include "platform/pc/memory.h"

namespace platform {
namespace {

// 256 vectors of four bytes, an offset word and a segment word each: the first 1024 bytes of the
// arena.
constexpr std::size_t interrupt_vector_table_bytes = 256 * 4;

}  // namespace

void wire_board() {
    pc::power_on();
    conio::set_poll_hook([] { pc::interrupt_window(); });
    conio::set_key_gate(audio::keys_pass);
}

void reset_machine() {
    audio::set_microphone(nullptr);
    audio::set_speaker(nullptr);
    pc::set_time_source(nullptr);
    // Clears the vector table alone; the contents of the data segment and far heap, and their
    // allocation cursors, stay as they are.
    std::memset(pc::arena(), 0, interrupt_vector_table_bytes);
    conio::reset_keys();
    wire_board();
}

}  // namespace platform
