// tamrin: the isolated-word recogniser. Start-up, the menu cycle and the dispatch of its keys.

#include <array>
#include <cstdint>
#include <cstdlib>

#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "platform/options.h"
#include "platform/pc/memory.h"
#include "tamrin/tamrin.h"
#include "voicelib/features.h"

namespace {

// Commands by the distance of their key from "0": 0 to 9 are the digits, 49 to 58 "a" to "j";
// the distances between them select nothing.
constexpr std::uint16_t highest_distance = 58;

std::array<Command, highest_distance + 1> dispatch_table() {
    std::array<Command, highest_distance + 1> table{};
    for (const MenuEntry& entry : tamrin_menu)
        table[static_cast<std::size_t>(entry.key - '0')] = entry.run;
    return table;
}

void dispatch(Tamrin& t, const std::array<Command, highest_distance + 1>& table) {
    // The key as a signed 8-bit code widened with its sign, less "0", compared unsigned.
    const auto distance = static_cast<std::uint16_t>(static_cast<std::int16_t>(t.q) - '0');
    if (distance <= highest_distance && table[distance] != nullptr) table[distance](t);
}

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

    const auto table = dispatch_table();
    while (t.over == 0) {
        clrscr();
        con_printf("\n<<< Quistral Demostration (Rewritten by Tobrenk)>>>\n\n");
        for (const MenuEntry& entry : tamrin_menu) con_printf("%s", entry.line);
        con_printf("Please enter your choice: ");
        t.q = static_cast<std::int8_t>(getch());
        dispatch(t, table);
    }
    return 0;
}
