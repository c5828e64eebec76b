// Shows a known sound in a plot display, for the tests of the display backends.
//
//   showwave [--count N] [--lower] [--color C] [--ask] [--no-plot] [platform options]
//
// The sound: N samples (default 3000) of a sine of period 400 samples and amplitude 100, whose
// last sample is 127. Writes "before the picture" in text mode, then the picture with the
// caption "plot voice feature now...", waits for one key (with --ask it asks for a number
// instead), writes "after the picture" and, on standard error, the time from initgraph to the
// first frame shown. --no-plot shows nothing and waits for a key in text mode.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "platform/options.h"
#include "voicelib/plot.h"

int main(int argc, char** argv) {
    long count = 3000;
    int color = -1;
    bool lower = false, ask = false, plot = true;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc)
            count = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--color") == 0 && i + 1 < argc)
            color = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--lower") == 0)
            lower = true;
        else if (std::strcmp(argv[i], "--ask") == 0)
            ask = true;
        else if (std::strcmp(argv[i], "--no-plot") == 0)
            plot = false;
        else
            rest.push_back(argv[i]);
    }
    if (count < 0 || count > 40000) {
        std::fprintf(stderr, "showwave: --count must be 0 to 40000\n");
        return 2;
    }
    rest.push_back(nullptr);
    platform::platform_start(static_cast<int>(rest.size()) - 1, rest.data(), "showwave");

    std::vector<std::int8_t> sound(static_cast<std::size_t>(count));
    for (long j = 0; j < count; ++j)
        sound[j] =
            static_cast<std::int8_t>(std::lround(100 * std::sin(2 * std::numbers::pi * j / 400)));
    if (count > 0) sound.back() = 127;

    PLOT_DISPLAY display;
    display.crtmode = getgraphmode();
    con_printf("before the picture\n");
    if (!plot) {
        getch();
        con_printf("after the key\n");
        return 0;
    }
    long long answer[1] = {0};
    plot_display(display, sound.data(), static_cast<std::uint16_t>(count),
                 {.color = color,
                  .lower = lower,
                  .work =
                      [&] {
                          con_printf("plot voice feature now...\n");
                          if (ask) {
                              con_printf("\nPlease enter your choice:(1 or 2) ");
                              scan_numbers(answer, 1);
                          }
                      },
                  .wait_key = !ask});
    con_printf("after the picture\n");
    if (ask) con_printf("answer %lld\n", answer[0]);
    std::fprintf(stderr, "first frame after %.1f ms (%s)\n", bgi::first_frame_ms(),
                 bgi::backend_name());
    return 0;
}
