// Start-up of the platform: the options, then the machine wired in one place, in the order
// platform/README.md draws.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "platform/arguments.h"
#include "platform/audio/audio.h"
#include "platform/audio/file_devices.h"
#include "platform/audio/host_devices.h"
#include "platform/bgi/backend.h"
#include "platform/bgi/console_font.h"
#include "platform/bgi/graphics.h"
#include "platform/bgi/png.h"
#include "platform/clock/clock.h"
#include "platform/clock/real_clock.h"
#include "platform/conio/conio.h"
#include "platform/options.h"
#include "platform/pc/memory.h"
#include "platform/report.h"
#include "platform/wiring.h"

namespace platform {
namespace {

// A program left waiting at its menu this long closes its sound devices.
constexpr int devices_sleep_after_ms = 2000;
// With the real devices a key test looks for new keys at most this often.
constexpr int key_look_interval_ms = 10;

[[noreturn]] void refuse(const std::string& message) {
    report("%s", message.c_str());
    std::exit(2);
}

// --far-heap's value: a number of bytes, 0 to the whole far heap.
std::string far_heap_bytes(const std::string& text, long& bytes) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return "--far-heap takes a number of bytes, not '" + text + "'";
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || value > pc::far_heap_max_bytes)
        return "--far-heap takes 0 to " + std::to_string(pc::far_heap_max_bytes) + " bytes";
    bytes = static_cast<long>(value);
    return {};
}

// --mic-gain's value: decibels, -60 to 60.
std::string mic_gain(const std::string& text, double& db) {
    constexpr double most_db = 60;
    const std::string refusal = "--mic-gain takes decibels, -60 to 60, not '" + text + "'";
    if (text.empty() || text.find_first_not_of("+-.0123456789") != std::string::npos)
        return refusal;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !(value >= -most_db && value <= most_db)) return refusal;
    db = value;
    return {};
}

// The platform's options, with the program's own first, under a heading of its name.
OPTION_TABLE option_table(Options& o, std::span<const OPTION> own) {
    OPTION_TABLE table;
    table.rows.assign(own.begin(), own.end());
    // A subcommand's own usage line, given as its first row's heading, stands first.
    std::string usage = std::string("usage: ") + program_name() + " [options]\n";
    if (!table.rows.empty() && table.rows.front().heading.starts_with("usage: ")) {
        usage = table.rows.front().heading;
        table.rows.front().heading.clear();
    }
    table.head =
        usage +
        "Without options the program records from the desktop's default microphone and plays\n"
        "on its default loudspeaker: as a client of the desktop's PulseAudio (or PipeWire's\n"
        "PulseAudio service) where one answers, else through SDL2 (PipeWire, ALSA);\n"
        "VOICE_AUDIO=sdl always takes SDL2. It shows waveforms in a window, or in the terminal.\n";
    if (!own.empty() && table.rows.front().heading.empty())
        table.rows.front().heading = std::string("Options of ") + program_name() + ":\n";
    const OPTION platform_rows[] = {
        {.heading = "Sound devices:\n",
         .name = "--list-devices",
         .help = "print the capture and playback devices, then exit",
         .set = set_true(o.list_devices)},
        {.name = "--input",
         .value_name = "NAME",
         .help = "record from the capture device whose name holds NAME",
         .set = store_in(o.input_device),
         .needs = "a device name"},
        {.name = "--output",
         .value_name = "NAME",
         .help = "play on the playback device whose name holds NAME",
         .set = store_in(o.output_device),
         .needs = "a device name"},
        {.name = "--mic-gain",
         .value_name = "DB",
         .help = "raise (or lower) the microphone's level by DB decibels before the\n"
                 "card, real or file microphone; too loud saturates (default 0)",
         .set = [&o](const std::string& text) { return mic_gain(text, o.mic_gain_db); }},
        {.heading =
             "File devices, for scripts (with either, the card runs at machine speed and the\n"
             "other side hears silence / plays into nothing):\n",
         .name = "--mic",
         .value_name = "FILE",
         .help = "the microphone hears FILE (any sound file), then silence",
         .set = store_in(o.mic_file),
         .needs = "a file"},
        {.name = "--speaker",
         .value_name = "DIR",
         .help = "each playback is saved as DIR/play-NNNN.wav",
         .set = store_in(o.speaker_dir),
         .needs = "a directory"},
        {.heading = "Display:\n",
         .name = "--display",
         .value_name = "MODE",
         .help = "window, terminal or none (default: window where a display\n"
                 "exists, else terminal when output is a terminal, else none)",
         .set =
             [&o](const std::string& mode) {
                 if (mode != "window" && mode != "terminal" && mode != "none")
                     return "--display takes window, terminal or none, not '" + mode + "'";
                 o.display = mode;
                 return std::string();
             }},
        {.name = "--screen",
         .value_name = "DIR",
         .help = "each waveform screen is saved as DIR/screen-NNNN.png",
         .set = store_in(o.screen_dir),
         .needs = "a directory"},
        {.heading = "Memory:\n",
         .name = "--far-heap",
         .value_name = "BYTES",
         .help = "size of the far heap, 0 to " + std::to_string(pc::far_heap_max_bytes) +
                 " (default: all of it)",
         .set = [&o](const std::string& text) { return far_heap_bytes(text, o.far_heap_bytes); }},
        help_option(),
        version_option(),
    };
    table.rows.insert(table.rows.end(), std::begin(platform_rows), std::end(platform_rows));
    table.foot =
        "Nothing heard? Check the level line while recording, pick the microphone with\n"
        "--list-devices and --input (or in the sound server's own settings), and unmute it.\n";
    return table;
}

// The sound devices behind the card, and the clock that paces it.
void start_sound(const Options& o) {
    std::string error;
    audio::set_input_gain(std::pow(10.0, o.mic_gain_db / 20.0));
    if (!o.mic_file.empty() || !o.speaker_dir.empty()) {
        // The file devices: the card runs on the virtual clock, at machine speed.
        if (!o.mic_file.empty() && !audio::open_microphone_file(o.mic_file, error))
            refuse("cannot read microphone file '" + o.mic_file + "': " + error);
        if (!o.speaker_dir.empty() && !audio::open_speaker_dir(o.speaker_dir, error))
            refuse("cannot use speaker directory '" + o.speaker_dir + "': " + error);
        return;
    }
    // The real devices, opened at their first transfer; they pace the card in real time. A
    // sound server's own client where one answers, else SDL2's devices.
    if (!audio::use_host_devices(o.input_device, o.output_device, bgi::show_status, error))
        refuse(error);
    pc::set_time_source(pc::make_real_clock(conio::key_wakeup_fds));
    // In real time a recording's key test need not look for keys at every block of the card.
    conio::set_key_look_interval(key_look_interval_ms);
}

bool has_display_environment() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// Where the screen goes. The backend is made at the first initgraph: a window initialises
// SDL's video, which no program that never shows a picture should pay for.
bgi::DisplaySetup display_setup(const Options& o) {
    bgi::DisplaySetup setup;
    const std::string display = o.display;
    setup.make_backend = [display]() -> std::unique_ptr<bgi::Backend> {
        if (display == "window") return bgi::make_window_backend(true);
        if (display == "terminal") {
            auto terminal = bgi::make_terminal_backend();
            if (!terminal) report("No terminal to draw on: pictures are not shown.");
            return terminal;
        }
        if (display == "none") return nullptr;
        std::unique_ptr<bgi::Backend> chosen;
        if (has_display_environment()) chosen = bgi::make_window_backend(false);
        if (!chosen && conio::output_is_terminal()) chosen = bgi::make_terminal_backend();
        return chosen;
    };
    setup.screen_dir = o.screen_dir;
    setup.save_picture = bgi::save_png;
    return setup;
}

}  // namespace

void platform_start(int argc, char** argv, const char* program, std::span<const OPTION> own) {
    set_program_name(program);
    Options options;
    parse_command_line(option_table(options, own), argc, argv);
    if (options.list_devices) {
        std::exit(audio::list_host_devices(stdout) ? 0 : 1);
    }

    // 1. The console: raw mode on a terminal, restored on every way out.
    conio::start();
    // 2. Memory: the far heap's size.
    if (options.far_heap_bytes >= 0)
        pc::set_far_heap_size(static_cast<std::uint32_t>(options.far_heap_bytes));
    // 3. The board: each device claims its ports and takes its power-on state.
    // 4. The console's bioskey is an interrupt window, and the microphone's key gate.
    wire_board();
    // 5. The sound devices behind the card, and the clock.
    start_sound(options);
    // 6. The display, and its seams into the console.
    start_display(options.display, options.screen_dir);
}

void start_display(const std::string& display, const std::string& screen_dir) {
    Options options;
    options.display = display;
    options.screen_dir = screen_dir;
    bgi::set_font_loader(bgi::load_console_font);
    bgi::configure(display_setup(options));
    conio::set_output_hook(bgi::console_output);
    conio::set_key_source(bgi::console_pump, bgi::console_event_fd);
    conio::set_resume_hook(bgi::console_resume);
    conio::set_awaiting_hook(bgi::console_awaiting);
    conio::set_clear_hook(bgi::console_clear);
    // 7. While the program waits for the user: the sound devices rest, the screen is shown.
    conio::set_wait_hook([] {
        audio::rest();
        bgi::console_wait();
    });
    conio::set_long_wait_hook(devices_sleep_after_ms, audio::sleep);
}

}  // namespace platform
