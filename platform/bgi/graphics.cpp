#include "platform/bgi/graphics.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/bgi/backend.h"
#include "platform/bgi/png.h"
#include "platform/conio/conio.h"
#include "platform/report.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct Graphics {
    bgi::Framebuffer screen;
    std::string display;      // as asked for: "window", "terminal", "none", or "" to choose
    std::string screen_dir;   // where shown screens are saved; "" for nowhere
    std::unique_ptr<bgi::Backend> backend;
    bool in_graphics = false;
    bool ever_started = false;
    int mode = -1;
    std::uint64_t shown = ~std::uint64_t{0};  // screen version last shown
    std::uint64_t saved = ~std::uint64_t{0};  // screen version last saved
    int picture_number = 0;
    bool save_failure_reported = false;
    clock_type::time_point entered;
    double first_frame_ms = -1;
};

Graphics& gfx() {
    static Graphics g;
    return g;
}

bool has_display_environment() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// Made once, at the first initgraph: opening a window initialises SDL's video, which no
// program that never shows a picture should pay for.
void choose_backend(Graphics& g) {
    if (g.backend) return;
    if (g.display == "window") {
        g.backend = bgi::make_window_backend(true);
    } else if (g.display == "terminal") {
        g.backend = bgi::make_terminal_backend();
        if (!g.backend) platform::report("No terminal to draw on: pictures are not shown.");
    } else if (g.display.empty()) {
        if (has_display_environment()) g.backend = bgi::make_window_backend(false);
        if (!g.backend && conio::output_is_terminal()) g.backend = bgi::make_terminal_backend();
    }
    if (!g.backend) g.backend = bgi::make_null_backend();
}

void show_if_changed(Graphics& g) {
    if (g.screen.version() == g.shown) return;
    g.backend->show(g.screen);
    g.shown = g.screen.version();
    if (g.first_frame_ms < 0)
        g.first_frame_ms =
            std::chrono::duration<double, std::milli>(clock_type::now() - g.entered).count();
}

void save_if_changed(Graphics& g) {
    if (g.screen_dir.empty() || g.screen.version() == g.saved) return;
    g.saved = g.screen.version();
    char name[32];
    std::snprintf(name, sizeof name, "/screen-%04d.png", ++g.picture_number);
    const std::string path = g.screen_dir + name;
    ::mkdir(g.screen_dir.c_str(), 0777);  // an existing folder is fine
    if (!bgi::save_png(g.screen, path) && !g.save_failure_reported) {
        g.save_failure_reported = true;
        platform::report("Cannot save the screen as %s.", path.c_str());
    }
}

// The program is about to wait for input on what it shows.
void on_wait() {
    Graphics& g = gfx();
    show_if_changed(g);
    save_if_changed(g);
}

void on_pump() {
    Graphics& g = gfx();
    g.backend->pump(g.screen);
    show_if_changed(g);
}

bool on_output(std::string_view text, bool) {
    Graphics& g = gfx();
    g.screen.put_text(text);
    return g.backend->text_to_stdout();
}

void install_hooks() {
    conio::set_output_hook(on_output);
    conio::set_wait_hook(on_wait);
    conio::set_key_source(on_pump);
}

void remove_hooks() {
    conio::set_output_hook(nullptr);
    conio::set_wait_hook(nullptr);
    conio::set_key_source(nullptr);
}

}  // namespace

void initgraph(int* graphdriver, int* graphmode, const char*) {
    Graphics& g = gfx();
    if (graphdriver != nullptr && graphmode != nullptr &&
        (*graphdriver != VGA || *graphmode < 0 || *graphmode > VGAHI)) {
        *graphdriver = VGA;
        *graphmode = VGAHI;
    }
    g.entered = clock_type::now();
    g.first_frame_ms = -1;
    if (!g.in_graphics) {
        choose_backend(g);
        if (!g.backend->open()) g.backend = bgi::make_null_backend();
        install_hooks();
        g.in_graphics = true;
    }
    g.ever_started = true;
    g.mode = graphmode != nullptr ? *graphmode : VGAHI;
    g.screen.reset();
}

int getgraphmode() {
    const Graphics& g = gfx();
    return g.ever_started ? g.mode : -1;
}

void setgraphmode(int mode) {
    Graphics& g = gfx();
    if (!g.in_graphics) return;
    if (mode >= 0 && mode <= VGAHI) g.mode = mode;
    g.screen.reset();
}

void closegraph() {
    Graphics& g = gfx();
    if (!g.in_graphics) return;
    remove_hooks();
    g.backend->close();
    g.in_graphics = false;
    std::fflush(stdout);
}

void setcolor(int color) { gfx().screen.set_color(color); }
int getmaxx() { return bgi::screen_width - 1; }
int getmaxy() { return bgi::screen_height - 1; }
void line(int x1, int y1, int x2, int y2) {
    Graphics& g = gfx();
    if (g.in_graphics) g.screen.line(x1, y1, x2, y2);
}

namespace bgi {

void configure(const platform::Options& options) {
    Graphics& g = gfx();
    if (g.in_graphics) closegraph();
    g.display = options.display;
    g.screen_dir = options.screen_dir;
    while (g.screen_dir.size() > 1 && g.screen_dir.back() == '/') g.screen_dir.pop_back();
    g.backend.reset();
    g.picture_number = 0;
    g.save_failure_reported = false;
}

const Framebuffer& screen() { return gfx().screen; }
bool in_graphics_mode() { return gfx().in_graphics; }
const char* backend_name() { return gfx().backend ? gfx().backend->name() : ""; }
double first_frame_ms() { return gfx().first_frame_ms; }

}  // namespace bgi
