// The unit tests draw text with the host's console font, as the programs do.
#include "platform/bgi/console_font.h"

namespace {

[[maybe_unused]] const bool font_loader_set = [] {
    bgi::set_font_loader(bgi::load_console_font);
    return true;
}();

}  // namespace
