// brisel: the voice editor. Start-up and the menu cycle.

#include "brisel/brisel.h"
#include "platform/options.h"
#include "takes/recognition_options.h"
#include "voicelib/features.h"
#include "voicelib/recognizer.h"

// Applies the command line's end-point choice before the editor's state exists, ends with status 1
// if that state cannot start, and otherwise runs the menu on one Brisel that lives until main
// returns.
int main(int argc, char** argv) {
    voicelib::METHOD_CHOICE choice;
    const platform::OPTION own[] = {programs::endpoint_row(choice)};
    platform::platform_start(argc, argv, "brisel", own);
    programs::use_endpoint(choice);

    Brisel b;
    if (!start_voice_state(b)) return 1;
    ini();

    run_menu(b, "\n Velnora Demostration (Written by Tobrenk)\n", brisel_menu);
    return 0;
}
