// The PC stand-in as a whole: its devices on the port bus and on the clock.
#pragma once

namespace pc {

// Builds the machine: the bus is cleared, each device claims its ports (PIC, DMA controller,
// DSP) and takes its power-on state. The clock, the memory and the interrupt vector table are
// left as they are. Until it has run, every port is unclaimed (reads 0xFF, ignores writes).
void power_on();

}  // namespace pc
