// The machine as every program hears and types on it, wired in one place: platform_start, tameval,
// the tests of the card and its benchmark all start from it. No host library.
#pragma once

namespace platform {

// The board and its seams into the console, steps 3 and 4 of the wiring order (README.md):
// pc::power_on(), bioskey an interrupt window (conio::set_poll_hook) and the microphone's key
// gate (conio::set_key_gate(audio::keys_pass)). The sound devices, the clock and the display
// are left as they are. Run again, it gives a card fresh from power-on.
void wire_board();

// The machine as a fresh run of a program meets it, reset in place after a run of its work: the
// board wired again from power-on, the virtual clock at 0, the interrupt vector table cleared,
// the console's keys as at start (none queued, the end of input not yet seen) and the null
// microphone and loudspeaker. tameval's workers hear one take after another this way.
void reset_machine();

}  // namespace platform
