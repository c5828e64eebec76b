// The PC stand-in as a whole: its devices on the port bus, and its place in the console.
#pragma once

namespace pc {

// Puts every device in its power-on state and on the bus: PIC, DMA controller, DSP. The virtual
// clock, the memory and the interrupt vector table are left as they are.
void power_on();

// Powers the devices on at the first port access, when nobody did before.
void ensure_powered_on();

// Powers on (once) and makes bioskey an interrupt window of the console.
void start();

}  // namespace pc
