#include "platform/bgi/graphics.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/bgi/backend.h"
#include "platform/conio/conio.h"
#include "platform/files/numbered_files.h"
#include "platform/report.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct Graphics {
    bgi::Framebuffer screen;
    bgi::DisplaySetup setup;
    std::unique_ptr<bgi::Backend> backend;
    bool in_graphics = false;
    bool ever_started = false;
    int mode = -1;
    std::uint64_t shown = ~std::uint64_t{0};  // screen version last shown
    std::uint64_t saved = ~std::uint64_t{0};  // screen version last saved
    int picture_number = 0;
    bool folder_ready = false;
    bool save_failure_reported = false;
    clock_type::time_point entered;
    double first_frame_ms = -1;
    const bgi::Framebuffer* shown_screen = nullptr;  // which screen `shown` is a version of
    conio::Awaiting awaiting = conio::Awaiting::nothing;
    // The text screen, for a backend that shows it out of graphics mode: what the console wrote
    // since its last clear, kept as text (its end only) and drawn once a backend shows it.
    std::string text_since_clear;
    bgi::Framebuffer text_screen;
    bool text_screen_drawn = false;
};

// The text kept for the text screen: its end, more than a screen's rows of it.
constexpr std::size_t text_kept_bytes = 16384;

Graphics& gfx() {
    static Graphics g;
    return g;
}

class NullBackend final : public bgi::Backend {
  public:
    const char* name() const override { return "none"; }
    bool open() override { return true; }
    void show(const bgi::Framebuffer&) override {}
    void pump(const bgi::Framebuffer&) override {}
    void close() override {}
};

// Made once, at the first initgraph: opening a window initialises SDL's video, which no
// program that never shows a picture should pay for.
void choose_backend(Graphics& g) {
    if (g.backend) return;
    if (g.setup.make_backend) g.backend = g.setup.make_backend();
    if (!g.backend) g.backend = std::make_unique<NullBackend>();
}

void show_if_changed(Graphics& g, const bgi::Framebuffer& screen) {
    if (&screen == g.shown_screen && screen.version() == g.shown) return;
    g.backend->show(screen);
    g.shown_screen = &screen;
    g.shown = screen.version();
    if (&screen == &g.screen && g.first_frame_ms < 0)
        g.first_frame_ms =
            std::chrono::duration<double, std::milli>(clock_type::now() - g.entered).count();
}

void show_if_changed(Graphics& g) {
    show_if_changed(g, g.screen);
}

// Whether the screen shown now is the text screen, on a backend that stays out of graphics mode.
bool text_screen_shown(const Graphics& g) {
    return !g.in_graphics && g.backend && g.backend->shows_text();
}

bgi::Framebuffer& text_screen(Graphics& g) {
    if (!g.text_screen_drawn) {
        g.text_screen.reset();
        g.text_screen.put_text(g.text_since_clear);
        g.text_screen_drawn = true;
    }
    return g.text_screen;
}

void text_written(Graphics& g, std::string_view text) {
    g.text_since_clear.append(text);
    if (g.text_since_clear.size() > 2 * text_kept_bytes) {
        const std::size_t nl =
            g.text_since_clear.find('\n', g.text_since_clear.size() - text_kept_bytes);
        g.text_since_clear.erase(
            0, nl == std::string::npos ? g.text_since_clear.size() - text_kept_bytes : nl + 1);
    }
    if (g.text_screen_drawn) g.text_screen.put_text(text);
}

void save_if_changed(Graphics& g) {
    if (g.setup.screen_dir.empty() || !g.setup.save_picture || g.screen.version() == g.saved)
        return;
    g.saved = g.screen.version();
    char name[32];
    if (!g.folder_ready) {
        // The folder, with its parents; numbering goes on after an earlier run's screens.
        g.folder_ready = true;
        std::error_code ec;
        std::filesystem::create_directories(g.setup.screen_dir, ec);
        g.picture_number =
            static_cast<int>(platform::highest_numbered(g.setup.screen_dir, "screen-", ".png"));
    }
    std::snprintf(name, sizeof name, "/screen-%04d.png", ++g.picture_number);
    const std::string path = g.setup.screen_dir + name;
    if (!g.setup.save_picture(g.screen, path) && !g.save_failure_reported) {
        g.save_failure_reported = true;
        platform::report("Cannot save the screen as %s.", path.c_str());
    }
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
        if (!g.backend->open()) g.backend = std::make_unique<NullBackend>();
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
    g.backend->close();
    g.in_graphics = false;
    if (text_screen_shown(g)) show_if_changed(g, text_screen(g));
    std::fflush(stdout);
}

void setcolor(int color) {
    gfx().screen.set_color(color);
}
int getmaxx() {
    return bgi::screen_width - 1;
}
int getmaxy() {
    return bgi::screen_height - 1;
}
void line(int x1, int y1, int x2, int y2) {
    Graphics& g = gfx();
    if (g.in_graphics) g.screen.line(x1, y1, x2, y2);
}

namespace bgi {

void set_time_axis(std::uint32_t count, std::uint32_t rate_hz, int columns) {
    Graphics& g = gfx();
    if (g.in_graphics) g.screen.set_time_axis({count, rate_hz, columns});
}

void configure(DisplaySetup setup) {
    Graphics& g = gfx();
    if (g.in_graphics) closegraph();
    g.setup = std::move(setup);
    while (g.setup.screen_dir.size() > 1 && g.setup.screen_dir.back() == '/')
        g.setup.screen_dir.pop_back();
    g.backend.reset();
    g.shown_screen = nullptr;
    g.awaiting = conio::Awaiting::nothing;
    g.picture_number = 0;
    g.folder_ready = false;
    g.save_failure_reported = false;
}

bool console_output(std::string_view text, bool) {
    Graphics& g = gfx();
    text_written(g, text);
    if (!g.in_graphics) return true;
    g.screen.put_text(text);
    return g.backend->text_to_stdout();
}

void console_wait() {
    Graphics& g = gfx();
    if (text_screen_shown(g)) show_if_changed(g, text_screen(g));
    if (!g.in_graphics) return;
    show_if_changed(g);
    save_if_changed(g);
}

void console_awaiting(conio::Awaiting what) {
    Graphics& g = gfx();
    if (!g.in_graphics) what = conio::Awaiting::nothing;  // the menu's text says it
    if (!g.backend || what == g.awaiting) return;
    g.awaiting = what;
    g.backend->show_awaiting(what);
}

void console_clear() {
    Graphics& g = gfx();
    g.text_since_clear.clear();
    if (g.text_screen_drawn) g.text_screen.reset();
}

bool console_pump() {
    Graphics& g = gfx();
    if (text_screen_shown(g)) {
        g.backend->pump(text_screen(g));
        // Closing the window out of graphics mode puts it away until the next picture.
        if (!text_screen_shown(g)) return false;
        show_if_changed(g, text_screen(g));
        return g.backend->wants_pump();
    }
    if (!g.in_graphics) return false;
    g.backend->pump(g.screen);
    show_if_changed(g);
    return g.backend->wants_pump();
}

void console_resume() {
    Graphics& g = gfx();
    if (g.in_graphics) g.backend->resume(g.screen);
}

int console_event_fd() {
    Graphics& g = gfx();
    return g.in_graphics || text_screen_shown(g) ? g.backend->event_fd() : -1;
}

void show_status(const std::string& text) {
    // The window stays made (hidden in text mode) once a picture was shown.
    Graphics& g = gfx();
    if (g.backend) g.backend->show_status(text);
}

const Framebuffer& screen() {
    return gfx().screen;
}
bool in_graphics_mode() {
    return gfx().in_graphics;
}
const char* backend_name() {
    return gfx().backend ? gfx().backend->name() : "";
}
double first_frame_ms() {
    return gfx().first_frame_ms;
}

}  // namespace bgi
