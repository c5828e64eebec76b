// The commands of brisel's menu: the sound commands and the exports, and how it runs the edit
// commands it shares with the recogniser. Each runs on the state that main owns and returns to
// the menu.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "brisel/brisel.h"
#include "platform/audio/audio.h"
#include "platform/conio/conio.h"
#include "takes/sound_files.h"
#include "voicelib/edit_commands.h"
#include "voicelib/exports.h"
#include "voicelib/plot.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"
#include "voicelib/sbaudio.h"

namespace {

constexpr std::uint16_t shortest_voice = 1000;  // a recording below it is too short to show
constexpr int wave_color = 4;                   // red: every waveform but the one after a recording
constexpr int marker_color = 3;                 // cyan: the cut markers
constexpr int marker_end_row = 400;

// The plot display of the editor: the current sound drawn 10 rows lower, in `color` (-1 keeps
// the library's default), then the caption line if any and the four lines of rate and count,
// the command's own work while the picture is up, and (when asked) the key wait.
void show_sound(Brisel& b, int color, const char* caption, const std::function<void()>& work = {},
                bool wait_key = true) {
    PLOT_STEPS steps;
    steps.color = color;
    steps.lower = true;
    steps.wait_key = wait_key;
    steps.work = [&] {
        if (caption != nullptr) con_printf("%s", caption);
        con_printf("sampling rate is  %u", static_cast<unsigned>(b.samplingr));
        con_printf(" \n");
        con_printf("total sampling no. is %u", static_cast<unsigned>(b.voclh));
        con_printf(" \n");
        if (work) work();
    };
    plot_display(b.display, b.vocbuffer, b.voclh, steps);
}

void quit(Brisel& b) {
    b.over = 1;
}

void input_voice(Brisel& b) {
    // The microphone listens before the prompt shows: a word begun with it is heard whole.
    audio::listen();
    con_printf("Input voice\n");
    con_printf("Press any key to stop\n");
    // The recording replaces the current sound whatever its length.
    b.voclh = adc2(b.vocbuffer, sample_buffer_bytes);
    b.nosound = 0;
    if (b.voclh < shortest_voice) {
        con_printf("The voice is too short.\n");
        report_recording(b.voclh, true);
        return;
    }
    show_sound(b, -1, nullptr);
    report_recording(b.voclh, false);
}

void show_voice(Brisel& b) {
    show_sound(b, wave_color, "plot voice wavefronts \n");
}

void replay_voice(Brisel& b) {
    con_printf("Replay voice \n");
    dac(b.vocbuffer, b.voclh);
}

void load_voice(Brisel& b) {
    con_printf("Input a .voc file name to load -> ");
    b.filename = read_line();
    std::string why;
    if (load_sound(b.filename, b.vocbuffer, &b.voclh, &why) != 0) {
        b.nosound = 0;
        // The caption shows the rate the sound plays at, so it follows the file's rate.
        b.samplingr = sample_rate;
    } else {
        con_printf(".VOC file loading error.\n");
        report_load_failure(b.filename, why);
    }
}

void save_voice(Brisel& b) {
    if (b.nosound == 1) {
        con_printf("Record a sound first.\n");
        return;
    }
    con_printf("Input a .voc file name to save -> ");
    b.filename = read_line();
    save_sound(b.filename, b.vocbuffer, b.voclh);
}

void matlab_export(Brisel& b) {
    export_matlab(b.vocbuffer, b.voclh);
}

void text_export(Brisel& b) {
    export_text(b.vocbuffer, b.voclh);
}

void zero_crossings(Brisel& b) {
    con_printf("ZCR no.=\n %ld", static_cast<long>(count_zcr(b.vocbuffer, b.voclh)));
    getch();
}

// Keys a to j: the shared edit commands, each changed sound shown in red with its caption and
// the cut markers in cyan. The rate typed for key i stays: it is shown under the waveforms and
// later playback and saving are at it.
void edit(Brisel& b, const EDIT_COMMAND& command) {
    run_edit_command(
        b, command,
        {.caption = &EDIT_COMMAND::editor_caption,
         .show = [&](const char* caption, const std::function<void()>& work,
                     bool wait_key) { show_sound(b, wave_color, caption, work, wait_key); },
         .marker_color = marker_color,
         .marker_end_row = marker_end_row,
         .speed_prompt = "\nPlease enter new sampling rate (Hz) )",
         .speed_refusal = "The sampling rate must be 3892 to 62500 Hz.\n",
         .rate = b.samplingr,
         .rate_after_play = std::nullopt});
}

const MENU_ENTRY<Brisel> brisel_keys[] = {
    {'1', "1. Quit \n", quit},
    {'2', "2. Input Voice \n", input_voice},
    {'3', "3. Show voice wavefronts \n", show_voice},
    {'4', "4. Replay voice.\n", replay_voice},
    {'5', "5. Load .VOC file \n", load_voice},
    {'6', "6. Save .VOC file \n", save_voice},
    {'7', "7. Output text data ( matlab format )\n", matlab_export},
    {'8', "8. Output text data \n", text_export},
    {'9', "9. Calculate ZCR no.\n", zero_crossings},
};

}  // namespace

const MENU<Brisel> brisel_menu{brisel_keys, edit};
