// tamrin: the isolated-word recogniser. Start-up, the menu cycle and the dispatch of its keys.

#include <cstdint>
#include <cstdlib>

#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "platform/options.h"
#include "platform/pc/memory.h"
#include "tamrin/tamrin.h"
#include "voicelib/features.h"

namespace {

// Keys by their distance from "0": 0 to 9 are the digits, 49 to 58 "a" to "j".
constexpr char first_key = '0';
constexpr std::uint16_t highest_distance = 58;

}  // namespace

int main(int argc, char** argv) {
    platform::platform_start(argc, argv, "tamrin");

    Tamrin t;
    t.drive = 0;
    t.crtmode = static_cast<std::int16_t>(getgraphmode());
    t.micbuffer = static_cast<std::int8_t*>(farmalloc(sample_buffer_bytes));
    if (t.micbuffer == nullptr) {
        con_printf("Memory error.\n");
        return 1;
    }
    reference = static_cast<float(*)[15][10]>(farmalloc(template_store_bytes));
    if (reference == nullptr) {
        con_printf("Memory error.\n");
        return 1;
    }
    for (auto& flag : in_use) flag = 0;
    t.nosound = 1;
    t.over = 0;

    while (t.over == 0) {
        clrscr();
        con_printf("\n<<< Quistral Demostration (Rewritten by Tobrenk)>>>\n\n");
        print_menu(tamrin_menu);
        con_printf("Please enter your choice: ");
        t.q = static_cast<std::int8_t>(getch());
        dispatch_key(t, t.q, tamrin_menu, first_key, highest_distance);
    }
    return 0;
}
