#include "platform/pc/board.h"

#include "platform/conio/conio.h"
#include "platform/pc/clock.h"
#include "platform/pc/dma.h"
#include "platform/pc/dsp.h"
#include "platform/pc/pic.h"

namespace pc {
namespace {
bool powered = false;
bool started = false;
}  // namespace

void power_on() {
    powered = true;
    pic::reset();
    dma::reset();
    dsp::reset();
}

void ensure_powered_on() {
    if (!powered) power_on();
}

void start() {
    ensure_powered_on();
    if (started) return;
    started = true;
    conio::set_poll_hook(interrupt_window);
}

}  // namespace pc
