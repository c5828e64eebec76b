// brisel: the voice editor. Start-up, the menu cycle and the dispatch of its keys.

#include <array>
#include <cstdint>

#include "brisel/brisel.h"
#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "platform/options.h"
#include "platform/pc/memory.h"
#include "voicelib/features.h"

namespace {

// Commands by the distance of their key from "1": 0 to 8 are the digits 1 to 9, 48 to 57 the
// letters "a" to "j"; the distances between them select nothing.
constexpr std::uint16_t highest_distance = 57;

std::array<Command, highest_distance + 1> dispatch_table() {
    std::array<Command, highest_distance + 1> table{};
    for (const MenuEntry& entry : brisel_menu)
        table[static_cast<std::size_t>(entry.key - '1')] = entry.run;
    return table;
}

void dispatch(Brisel& b, const std::array<Command, highest_distance + 1>& table) {
    // The key as a signed 8-bit code widened with its sign, less "1", compared unsigned: "0"
    // and every code of 128 or more (negative when signed) lie beyond the table.
    const auto distance = static_cast<std::uint16_t>(static_cast<std::int16_t>(b.q) - '1');
    if (distance <= highest_distance && table[distance] != nullptr) table[distance](b);
}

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

    const auto table = dispatch_table();
    while (b.over == 0) {
        clrscr();
        con_printf("\n Velnora Demostration (Written by Tobrenk)\n");
        for (const MenuEntry& entry : brisel_menu) con_printf("%s", entry.line);
        con_printf("Please enter your choice: ");
        b.q = static_cast<std::int8_t>(getch());
        dispatch(b, table);
    }
    return 0;
}
