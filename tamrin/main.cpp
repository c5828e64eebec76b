// tamrin: the isolated-word recogniser. Start-up and the menu cycle.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/conio/conio.h"
#include "platform/options.h"
#include "platform/pc/memory.h"
#include "platform/report.h"
#include "takes/hear_take.h"
#include "takes/recognition_options.h"
#include "tamrin/tamrin.h"
#include "voicelib/features.h"
#include "voicelib/recognizer.h"

// Turns the command line into the state of one run, then hands that state to the menu. Option
// values land first in locals, which are copied into one Tamrin object that the menu then works
// on. The explain directory, voice state, template store and kept templates are made ready in
// turn, and a failure in one ends the run before the menu is shown. Status 2 means an unusable
// explain directory or templates file, 1 a failed voice state or allocation.
int main(int argc, char** argv) {
    std::string templates_file, explain_dir;
    voicelib::METHOD_CHOICE choice;
    bool keep_takes = false;
    std::vector<platform::OPTION> own = {
        {.name = "--templates",
         .value_name = "FILE",
         .help = "the templates kept in FILE: read at start-up, written at each training",
         .set = platform::store_in(templates_file),
         .needs = "a file"},
        {.name = "--explain",
         .value_name = "DIR",
         .help = "after each recognition, its picture and trace as\nDIR/explain-NNNN.png and .json",
         .set = platform::store_in(explain_dir),
         .needs = "a directory"},
        {.name = "--keep-takes",
         .help = "training a template again adds a take to it, in place of replacing it;\n"
                 "a word is then decided by its nearest take",
         .set = platform::set_true(keep_takes)},
    };
    for (platform::OPTION& row : voicelib::method_rows(choice)) own.push_back(row);
    // The rows write through references to the locals above, so these hold their defaults until
    // this call and are copied into t only after it.
    platform::platform_start(argc, argv, "tamrin", own);

    Tamrin t;
    t.templates_file = templates_file;
    t.choice = choice;
    programs::use_endpoint(choice);
    t.keep_takes = keep_takes;
    // The options' settings over no templates yet; a templates file's take their place below.
    std::string unused;
    programs::apply_options(choice, t.vocabulary, unused);
    if (!explain_dir.empty()) {
        // An existing directory sets no error here, so the same DIR serves run after run.
        std::error_code error;
        std::filesystem::create_directories(explain_dir, error);
        if (error || !std::filesystem::is_directory(explain_dir)) {
            platform::report("cannot use the explain directory '%s': %s", explain_dir.c_str(),
                             error ? error.message().c_str() : "not a directory");
            return 2;
        }
        t.explain_dir = explain_dir;
        programs::log_microphone(&t.heard);
    }
    if (!start_voice_state(t)) return 1;
    // One take a slot: 10 slots of 15 frames by 10 features, at 4 bytes a float, make the 6000
    // bytes. Allocated ahead of the load below, which fills it.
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
