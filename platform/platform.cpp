// Start-up of the platform: the options, then the console, memory, sound devices and display.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/audio/audio.h"
#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "platform/options.h"
#include "platform/pc/board.h"
#include "platform/pc/clock.h"
#include "platform/pc/memory.h"
#include "platform/report.h"

namespace platform {
namespace {

Options current;

void usage(std::FILE* to) {
    std::fprintf(
        to,
        "usage: %s [options]\n"
        "Options (all optional; without them the program uses the real devices):\n"
        "  --mic FILE          the microphone hears FILE (any sound file), then silence\n"
        "  --speaker DIR       each playback is saved as DIR/play-NNNN.wav\n"
        "  --display MODE      window, terminal or none (default: window where a display\n"
        "                      exists, else terminal when output is a terminal, else none)\n"
        "  --screen DIR        each waveform screen is saved as DIR/screen-NNNN.png\n"
        "  --far-heap BYTES    size of the far heap, 0 to %u (default: all of it)\n"
        "  --help              show this text\n",
        program_name(), static_cast<unsigned>(pc::far_heap_max_bytes));
}

[[noreturn]] void bad_usage(const std::string& message) {
    report("%s (try --help)", message.c_str());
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

}  // namespace

void platform_start(int argc, char** argv, const char* program) {
    set_program_name(program);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(0);
        }
        std::string value;
        bool has_value = false;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            has_value = true;
        }
        auto take = [&]() -> std::string {
            if (has_value) return value;
            if (i + 1 >= argc) bad_usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--far-heap") {
            current.far_heap_bytes = parse_bytes(take());
        } else if (arg == "--display") {
            current.display = take();
            if (current.display != "window" && current.display != "terminal" &&
                current.display != "none")
                bad_usage("--display takes window, terminal or none, not '" + current.display +
                          "'");
        } else if (arg == "--screen") {
            current.screen_dir = take();
            if (current.screen_dir.empty()) bad_usage("--screen needs a directory");
        } else if (arg == "--mic") {
            current.mic_file = take();
            if (current.mic_file.empty()) bad_usage("--mic needs a file");
        } else if (arg == "--speaker") {
            current.speaker_dir = take();
            if (current.speaker_dir.empty()) bad_usage("--speaker needs a directory");
        } else {
            bad_usage("unknown option '" + std::string(argv[i]) + "'");
        }
    }

    if (current.far_heap_bytes >= 0)
        pc::set_far_heap_size(static_cast<std::uint32_t>(current.far_heap_bytes));
    pc::power_on();
    conio::set_poll_hook(pc::interrupt_window);
    audio::configure(current);
    bgi::configure(current);
    conio::start();
}

}  // namespace platform
