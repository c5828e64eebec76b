// tamrin: the isolated-word recogniser. Start-up and the menu cycle.

#include <cstdint>

#include "platform/conio/conio.h"
#include "platform/options.h"
#include "platform/pc/memory.h"
#include "tamrin/tamrin.h"
#include "voicelib/features.h"

int main(int argc, char** argv) {
    platform::platform_start(argc, argv, "tamrin");

    Tamrin t;
    if (!start_voice_state(t)) return 1;
    reference = static_cast<float(*)[15][10]>(farmalloc(template_store_bytes));
    if (reference == nullptr) {
        con_printf("Memory error.\n");
        return 1;
    }
    ini();

    run_menu(t, "\n<<< Quistral Demostration (Rewritten by Tobrenk)>>>\n\n", tamrin_menu);
    return 0;
}
