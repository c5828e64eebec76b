// brisel: the voice editor. Start-up and the menu cycle.

#include "brisel/brisel.h"
#include "platform/options.h"
#include "takes/recognition_options.h"
#include "voicelib/features.h"
#include "voicelib/recognizer.h"

int main(int argc, char** argv) {
    const platform::OPTION own[] = {programs::endpoint_option()};
    platform::platform_start(argc, argv, "brisel", own);

    Brisel b;
    if (!start_voice_state(b)) return 1;
    ini();

    run_menu(b, "\n Velnora Demostration (Written by Tobrenk)\n", brisel_menu);
    return 0;
}
