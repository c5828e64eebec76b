// Where the graphics screen is shown: a window, the terminal, or nowhere. A backend is made at
// the first initgraph and lives until the program ends; open and close bracket each stay in
// graphics mode.
#pragma once

#include <memory>
#include <string>

#include "platform/bgi/framebuffer.h"
#include "platform/conio/conio.h"

namespace bgi {

class Backend {
  public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // Entering graphics mode: false when the picture cannot be shown after all.
    virtual bool open() = 0;
    // Shows the screen as it is now.
    virtual void show(const Framebuffer& screen) = 0;
    // Called while the console waits: handle the backend's events (push_key for keys typed
    // into it) and show the screen again where it needs redrawing (exposed, resized).
    virtual void pump(const Framebuffer& screen) = 0;
    // Leaving graphics mode: back to the text screen as it was.
    virtual void close() = 0;
    // The program continues after a stop that gave the terminal back: the picture again.
    virtual void resume(const Framebuffer& screen) { (void)screen; }
    // Whether text written in graphics mode must also go to standard output, because standard
    // output is not where the picture is shown.
    virtual bool text_to_stdout() const { return true; }
    // Whether pump must run while the console waits (for the window's keys and events, or a
    // terminal's change of size), and the descriptor that becomes readable when it has
    // events, or -1 (pump is then run every few milliseconds).
    virtual bool wants_pump() const { return false; }
    virtual int event_fd() const { return -1; }
    // A short status line (the window's title); nothing where there is no place for it.
    virtual void show_status(const std::string& text) { (void)text; }
    // What the program waits for on the picture (the window's title says it); nothing once
    // the wait is over.
    virtual void show_awaiting(conio::Awaiting what) { (void)what; }
    // Whether, out of graphics mode, the backend stays on screen showing the text screen (what
    // the console wrote since its last clear) and taking keys: show and pump are then called
    // with the text screen, and wants_pump and event_fd count in text mode too.
    virtual bool shows_text() const { return false; }
};

// An SDL2 window; nullptr (and one line on standard error when asked for) without a real
// display. Initialises SDL's video, so it is made only when a picture is about to be shown.
std::unique_ptr<Backend> make_window_backend(bool report_failure);

// The terminal's alternate screen; nullptr when there is no terminal to draw on.
std::unique_ptr<Backend> make_terminal_backend();

}  // namespace bgi
