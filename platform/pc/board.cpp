/*
 * Clears the port bus, lets three devices claim their ports on it, then resets each one.
 */
#include "platform/pc/board.h"

#include "platform/pc/dma.h"
#include "platform/pc/dsp.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"

namespace pc {

void power_on() {
    release_all_ports();
    pic::attach();
    dma::attach();
    dsp::attach();
    pic::reset();
    dma::reset();
    dsp::reset();
}

}  // namespace pc
