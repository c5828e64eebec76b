// A DSP that misbehaves, for tests of the programs' bounds. Not part of the card's interface:
// only tests include this.
#pragma once

namespace pc::dsp::testing {

enum class Fault {
    none,
    no_reset_answer,  // a reset never brings 0xAA (no byte ever waits at 0x22A)
    deaf,             // takes no byte: write status always busy, no reset answer
    no_interrupt,     // blocks move, but IRQ 7 is never raised (a card on another line)
};

// Makes the card misbehave from now on, until the next power-on.
void set_fault(Fault fault);

}  // namespace pc::dsp::testing
