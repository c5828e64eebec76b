// The display as the programs wire it, showing nothing: graphics-mode text on the screen, and
// with a folder, each shown screen saved there as a PNG.
#pragma once

#include <string>

#include "platform/bgi/graphics.h"
#include "platform/bgi/png.h"
#include "platform/conio/conio.h"

namespace test_support {

inline void use_backend_none(const std::string& screen_dir = "") {
    bgi::DisplaySetup setup;
    setup.screen_dir = screen_dir;
    setup.save_picture = bgi::save_png;
    bgi::configure(setup);
    conio::set_output_hook(bgi::console_output);
    conio::set_wait_hook(bgi::console_wait);
    conio::set_key_source(bgi::console_pump, bgi::console_event_fd);
    conio::set_awaiting_hook(bgi::console_awaiting);
    conio::set_clear_hook(bgi::console_clear);
}

}  // namespace test_support
