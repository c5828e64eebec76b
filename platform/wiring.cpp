// The board wired to the console: see wiring.h.

#include "platform/wiring.h"

#include "platform/audio/audio.h"
#include "platform/clock/clock.h"
#include "platform/conio/conio.h"
#include "platform/pc/board.h"

namespace platform {

void wire_board() {
    pc::power_on();
    conio::set_poll_hook([] { pc::interrupt_window(); });
    conio::set_key_gate(audio::keys_pass);
}

}  // namespace platform
