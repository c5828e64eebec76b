// brisel: the voice editor. Start-up, the menu cycle and the dispatch of its keys.

#include <cstdint>

#include "brisel/brisel.h"
#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "platform/options.h"
#include "platform/pc/memory.h"
#include "voicelib/features.h"

namespace {

// Keys by their distance from "1": 0 to 8 are the digits 1 to 9, 48 to 57 "a" to "j"; "0"
// lies below the first key.
constexpr char first_key = '1';
constexpr std::uint16_t highest_distance = 57;

}  // namespace

int main(int argc, char** argv) {
    platform::platform_start(argc, argv, "brisel");

    Brisel b;
    b.samplingr = 8000;
    b.drive = 0;
    b.crtmode = static_cast<std::int16_t>(getgraphmode());
    b.vocbuffer = static_cast<std::int8_t*>(farmalloc(sample_buffer_bytes));
    if (b.vocbuffer == nullptr) {
        con_printf("Memory error.\n");
        return 1;
    }
    ini();
    b.nosound = 1;
    b.over = 0;

    while (b.over == 0) {
        clrscr();
        con_printf("\n Velnora Demostration (Written by Tobrenk)\n");
        print_menu(brisel_menu);
        con_printf("Please enter your choice: ");
        b.q = static_cast<std::int8_t>(getch());
        dispatch_key(b, b.q, brisel_menu, first_key, highest_distance);
    }
    return 0;
}
