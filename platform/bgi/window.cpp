// The window backend: the screen in an SDL2 window, whose keys count as console keys.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/bgi/backend.h"
#include "platform/conio/conio.h"
#include "platform/host/host_library.h"
#include "platform/report.h"

namespace bgi {

namespace {

// The PC scan codes of the keys that arrive as the two codes 0 and the scan code.
struct ScanCode {
    SDL_Keycode key;
    int scan;
};
constexpr ScanCode scan_codes[] = {
    {SDLK_F1, 0x3B},     {SDLK_F2, 0x3C},     {SDLK_F3, 0x3D},     {SDLK_F4, 0x3E},
    {SDLK_F5, 0x3F},     {SDLK_F6, 0x40},     {SDLK_F7, 0x41},     {SDLK_F8, 0x42},
    {SDLK_F9, 0x43},     {SDLK_F10, 0x44},    {SDLK_F11, 0x85},    {SDLK_F12, 0x86},
    {SDLK_HOME, 0x47},   {SDLK_UP, 0x48},     {SDLK_PAGEUP, 0x49}, {SDLK_LEFT, 0x4B},
    {SDLK_RIGHT, 0x4D},  {SDLK_END, 0x4F},    {SDLK_DOWN, 0x50},   {SDLK_PAGEDOWN, 0x51},
    {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53},
};

int scan_code_of(SDL_Keycode key) {
    for (const ScanCode& c : scan_codes) {
        if (c.key == key) return c.scan;
    }
    return 0;
}

// The window's title while the program waits on the picture: what it waits for, so that the
// key that answers a picture is not taken for the menu's next key.
std::string awaiting_title(conio::Awaiting what) {
    std::string title = program_invocation_short_name;
    switch (what) {
        case conio::Awaiting::key:
            return title + " - press a key to go on";
        case conio::Awaiting::line:
            return title + " - type the answer, then Enter";
        case conio::Awaiting::nothing:
            break;
    }
    return title;
}

class Window final : public Backend {
  public:
    ~Window() override {
        if (picture_ != nullptr) SDL_FreeSurface(picture_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    const char* name() const override { return "window"; }

    bool start(bool report_failure) {
        // The console keeps its own signal handlers, and a waveform on screen is no reason to
        // keep the screen saver away.
        std::string reason;
        if (!platform::sdl2_library().load(reason)) {
            if (report_failure)
                platform::report("No window can be opened (%s): pictures are not shown.",
                                 reason.c_str());
            return false;
        }
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            if (report_failure)
                platform::report("No window can be opened (%s): pictures are not shown.",
                                 SDL_GetError());
            return false;
        }
        video_started_ = true;
        // Without a display SDL falls back to drivers that show nothing.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
            std::strcmp(driver, "dummy") == 0) {
            if (report_failure)
                platform::report("No display for a window: pictures are not shown.");
            return false;
        }
        const char* title = program_invocation_short_name;
        window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   screen_width, screen_height, SDL_WINDOW_HIDDEN);
        picture_ = SDL_CreateRGBSurfaceWithFormat(0, screen_width, screen_height, 8,
                                                  SDL_PIXELFORMAT_INDEX8);
        if (window_ == nullptr || picture_ == nullptr) {
            if (report_failure)
                platform::report("The window cannot be opened (%s): pictures are not shown.",
                                 SDL_GetError());
            return false;
        }
        SDL_Color colors[16];
        for (int i = 0; i < 16; ++i)
            colors[i] = {static_cast<Uint8>(palette[i] >> 16), static_cast<Uint8>(palette[i] >> 8),
                         static_cast<Uint8>(palette[i]), 255};
        SDL_SetPaletteColors(picture_->format->palette, colors, 0, 16);
        return true;
    }

    bool open() override {
        picture_open_ = true;
        put_away_ = false;
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        // Keys typed into the window before this picture are not meant for it.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
        SDL_StartTextInput();
        return true;
    }

    void show(const Framebuffer& screen) override {
        if (SDL_LockSurface(picture_) != 0) return;
        auto* out = static_cast<std::uint8_t*>(picture_->pixels);
        for (int y = 0; y < screen_height; ++y)
            std::memcpy(out + y * picture_->pitch, screen.data() + y * screen_width, screen_width);
        SDL_UnlockSurface(picture_);
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) return;
        SDL_BlitSurface(picture_, nullptr, surface, nullptr);
        SDL_UpdateWindowSurface(window_);
    }

    void pump(const Framebuffer& screen) override {
        bool redraw = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                        event.window.event == SDL_WINDOWEVENT_SHOWN)
                        redraw = true;
                    // Closing the window answers the wait on a picture like a key: Enter, which
                    // also ends a line being typed. Out of graphics mode it puts the window
                    // away until the next picture.
                    if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                        if (picture_open_) {
                            conio::push_key(13);
                        } else {
                            SDL_HideWindow(window_);
                            put_away_ = true;
                            return;
                        }
                    }
                    break;
                case SDL_TEXTINPUT:
                    for (const char* p = event.text.text; *p != '\0'; ++p)
                        conio::push_key(static_cast<std::uint8_t>(*p));
                    break;
                case SDL_KEYDOWN:
                    key_down(event.key.keysym);
                    break;
                default:
                    break;
            }
        }
        if (redraw) show(screen);
    }

    bool wants_pump() const override { return true; }

    // The X connection, which becomes readable when the window has events; -1 elsewhere
    // (Wayland), where the console looks at the window every few milliseconds instead.
    int event_fd() const override {
#if defined(SDL_VIDEO_DRIVER_X11)
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
            return ConnectionNumber(info.info.x11.display);
#endif
        return -1;
    }

    void show_status(const std::string& text) override {
        const std::string title = text.empty()
                                      ? std::string(program_invocation_short_name)
                                      : std::string(program_invocation_short_name) + " - " + text;
        SDL_SetWindowTitle(window_, title.c_str());
    }

    void show_awaiting(conio::Awaiting what) override {
        SDL_SetWindowTitle(window_, awaiting_title(what).c_str());
    }

    // The window stays, with the text screen, and its keys still count.
    void close() override {
        show_status("");
        picture_open_ = false;
        SDL_PumpEvents();
    }

    bool shows_text() const override {
        return !put_away_;
    }

  private:
    // Keys that give no text: Enter, Backspace, Esc, Tab, Ctrl with a letter, and the keys of
    // two codes.
    static void key_down(const SDL_Keysym& key) {
        switch (key.sym) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                conio::push_key(13);
                return;
            case SDLK_BACKSPACE:
                conio::push_key(8);
                return;
            case SDLK_ESCAPE:
                conio::push_key(27);
                return;
            case SDLK_TAB:
                conio::push_key(9);
                return;
            default:
                break;
        }
        if ((key.mod & KMOD_CTRL) && key.sym >= SDLK_a && key.sym <= SDLK_z) {
            conio::push_key(static_cast<std::uint8_t>(key.sym - SDLK_a + 1));
            return;
        }
        if (const int scan = scan_code_of(key.sym); scan != 0) {
            conio::push_key(0);
            conio::push_key(static_cast<std::uint8_t>(scan));
        }
    }

    SDL_Window* window_ = nullptr;
    SDL_Surface* picture_ = nullptr;
    bool video_started_ = false;
    bool picture_open_ = false;  // in graphics mode
    bool put_away_ = true;       // not shown: before the first picture, or closed at the menu
};

}  // namespace

std::unique_ptr<Backend> make_window_backend(bool report_failure) {
    auto window = std::make_unique<Window>();
    if (!window->start(report_failure)) return nullptr;
    return window;
}

}  // namespace bgi
