// tamrin: the isolated-word recogniser. Start-up and the menu cycle.

#include <cstdint>
#include <string>

#include "platform/conio/conio.h"
#include "platform/options.h"
#include "platform/pc/memory.h"
#include "tamrin/tamrin.h"
#include "voicelib/features.h"

int main(int argc, char** argv) {
    std::string templates_file;
    const platform::OPTION own[] = {
        {.name = "--templates",
         .value_name = "FILE",
         .help = "the templates kept in FILE: read at start-up, written at each training",
         .set = platform::store_in(templates_file),
         .needs = "a file"},
    };
    platform::platform_start(argc, argv, "tamrin", own);

    Tamrin t;
    t.templates_file = templates_file;
    if (!start_voice_state(t)) return 1;
    reference = static_cast<float(*)[frame_count][feature_order]>(farmalloc(template_store_bytes));
    if (reference == nullptr) {
        con_printf("Memory error.\n");
        return 1;
    }
    ini();
    // A templates file that cannot be read is refused before the menu is shown.
    if (!t.templates_file.empty() && !load_kept_templates(t)) return 2;

    run_menu(t, "\n<<< Quistral Demostration (Rewritten by Tobrenk)>>>\n\n", tamrin_menu);
    return 0;
}
