// Start-up of the platform: the options, then the machine wired in one place, in the order
// platform/README.md draws.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "platform/arguments.h"
#include "platform/audio/audio.h"
#include "platform/audio/file_devices.h"
#include "platform/audio/sdl_audio.h"
#include "platform/bgi/backend.h"
#include "platform/bgi/graphics.h"
#include "platform/bgi/png.h"
#include "platform/clock/clock.h"
#include "platform/clock/real_clock.h"
#include "platform/conio/conio.h"
#include "platform/options.h"
#include "platform/pc/board.h"
#include "platform/pc/memory.h"
#include "platform/report.h"

namespace platform {
namespace {

// A program left waiting at its menu this long closes its sound devices.
constexpr int devices_sleep_after_ms = 2000;

// The options of the program's own, under a heading of its name; nothing when it has none.
void own_usage(std::FILE* to, std::span<const PROGRAM_OPTION> own) {
    if (own.empty()) return;
    constexpr std::size_t help_column = 20;
    std::fprintf(to, "Options of %s:\n", program_name());
    for (const PROGRAM_OPTION& option : own) {
        const std::string left = std::string(option.name) + " " + option.value_name;
        if (left.size() < help_column)
            std::fprintf(to, "  %-*s%s\n", static_cast<int>(help_column), left.c_str(),
                         option.help);
        else
            std::fprintf(to, "  %s\n  %-*s%s\n", left.c_str(), static_cast<int>(help_column), "",
                         option.help);
    }
}

void usage(std::FILE* to, std::span<const PROGRAM_OPTION> own) {
    std::fprintf(
        to,
        "usage: %s [options]\n"
        "Without options the program records from the desktop's default microphone and plays\n"
        "on its default loudspeaker (through SDL2: PulseAudio, PipeWire or ALSA), and shows\n"
        "waveforms in a window, or in the terminal.\n",
        program_name());
    own_usage(to, own);
    std::fprintf(
        to,
        "Sound devices:\n"
        "  --list-devices      print the capture and playback devices, then exit\n"
        "  --input NAME        record from the capture device whose name holds NAME\n"
        "  --output NAME       play on the playback device whose name holds NAME\n"
        "File devices, for scripts (with either, the card runs at machine speed and the\n"
        "other side hears silence / plays into nothing):\n"
        "  --mic FILE          the microphone hears FILE (any sound file), then silence\n"
        "  --speaker DIR       each playback is saved as DIR/play-NNNN.wav\n"
        "Display:\n"
        "  --display MODE      window, terminal or none (default: window where a display\n"
        "                      exists, else terminal when output is a terminal, else none)\n"
        "  --screen DIR        each waveform screen is saved as DIR/screen-NNNN.png\n"
        "Memory:\n"
        "  --far-heap BYTES    size of the far heap, 0 to %u (default: all of it)\n"
        "  --help              show this text\n"
        "Nothing heard? Check the level line while recording, pick the microphone with\n"
        "--list-devices and --input (or in the sound server's own settings), and unmute it.\n",
        static_cast<unsigned>(pc::far_heap_max_bytes));
}

[[noreturn]] void refuse(const std::string& message) {
    report("%s", message.c_str());
    std::exit(2);
}

long parse_bytes(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        bad_usage("--far-heap takes a number of bytes, not '" + text + "'");
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || value > pc::far_heap_max_bytes)
        bad_usage("--far-heap takes 0 to " + std::to_string(pc::far_heap_max_bytes) + " bytes");
    return static_cast<long>(value);
}

const PROGRAM_OPTION* find_option(std::span<const PROGRAM_OPTION> own, const std::string& arg) {
    for (const PROGRAM_OPTION& option : own)
        if (arg == option.name) return &option;
    return nullptr;
}

Options parse_options(int argc, char** argv, std::span<const PROGRAM_OPTION> own) {
    Options o;
    ARGUMENTS args(argc, argv);
    while (args.next()) {
        const std::string& arg = args.name();
        if (arg == "--help" || arg == "-h") {
            usage(stdout, own);
            if (std::fflush(stdout) != 0) {  // the console's check of its output is not there yet
                report("cannot write standard output: %s", std::strerror(errno));
                std::exit(1);
            }
            std::exit(0);
        }
        if (arg == "--list-devices") {
            o.list_devices = true;
            continue;
        }
        auto take_nonempty = [&](const std::string& what) {
            std::string v = args.value();
            if (v.empty()) bad_usage(arg + " needs " + what);
            return v;
        };
        if (arg == "--far-heap") {
            o.far_heap_bytes = parse_bytes(args.value());
        } else if (arg == "--display") {
            o.display = args.value();
            if (o.display != "window" && o.display != "terminal" && o.display != "none")
                bad_usage("--display takes window, terminal or none, not '" + o.display + "'");
        } else if (arg == "--screen") {
            o.screen_dir = take_nonempty("a directory");
        } else if (arg == "--mic") {
            o.mic_file = take_nonempty("a file");
        } else if (arg == "--speaker") {
            o.speaker_dir = take_nonempty("a directory");
        } else if (arg == "--input") {
            o.input_device = take_nonempty("a device name");
        } else if (arg == "--output") {
            o.output_device = take_nonempty("a device name");
        } else if (const PROGRAM_OPTION* mine = find_option(own, arg)) {
            // "--templates needs a file", as the platform's options say it.
            std::string what = mine->value_name;
            for (char& c : what) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            *mine->value = take_nonempty("a " + what);
        } else {
            bad_usage("unknown option '" + std::string(args.given()) + "'");
        }
    }
    return o;
}

// The sound devices behind the card, and the clock that paces it.
void start_sound(const Options& o) {
    std::string error;
    if (!o.mic_file.empty() || !o.speaker_dir.empty()) {
        // The file devices: the card runs on the virtual clock, at machine speed.
        if (!o.mic_file.empty() && !audio::open_microphone_file(o.mic_file, error))
            refuse("cannot read microphone file '" + o.mic_file + "': " + error);
        if (!o.speaker_dir.empty() && !audio::open_speaker_dir(o.speaker_dir, error))
            refuse("cannot use speaker directory '" + o.speaker_dir + "': " + error);
        return;
    }
    // The real devices, opened at their first transfer; they pace the card in real time.
    if (!audio::use_real_devices(o.input_device, o.output_device, bgi::show_status, error))
        refuse(error);
    pc::set_time_source(pc::make_real_clock(conio::key_wakeup_fds));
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

void platform_start(int argc, char** argv, const char* program,
                    std::span<const PROGRAM_OPTION> own) {
    set_program_name(program);
    const Options options = parse_options(argc, argv, own);
    if (options.list_devices) std::exit(audio::list_devices(stdout) ? 0 : 1);

    // 1. The console: raw mode on a terminal, restored on every way out.
    conio::start();
    // 2. Memory: the far heap's size.
    if (options.far_heap_bytes >= 0)
        pc::set_far_heap_size(static_cast<std::uint32_t>(options.far_heap_bytes));
    // 3. The board: each device claims its ports and takes its power-on state.
    pc::power_on();
    // 4. The console's bioskey is an interrupt window, and the microphone's key gate.
    conio::set_poll_hook([] { pc::interrupt_window(); });
    conio::set_key_gate(audio::keys_pass);
    // 5. The sound devices behind the card, and the clock.
    start_sound(options);
    // 6. The display, and its seams into the console.
    bgi::configure(display_setup(options));
    conio::set_output_hook(bgi::console_output);
    conio::set_key_source(bgi::console_pump, bgi::console_event_fd);
    conio::set_resume_hook(bgi::console_resume);
    // 7. While the program waits for the user: the sound devices rest, the screen is shown.
    conio::set_wait_hook([] {
        audio::rest();
        bgi::console_wait();
    });
    conio::set_long_wait_hook(devices_sleep_after_ms, audio::sleep);
}

}  // namespace platform
