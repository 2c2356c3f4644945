// The interactive front end in a window (SDL2): the glass as the PNG pictures draw it, at the
// largest whole zoom the window's size allows (4x by default); the remote beside it, whose
// buttons a click presses and a held mouse button holds (the protocol's repeats until it is let
// go), through the virtual remote of --remote and the infrared receiver, so the firmware decodes
// real frames (buttons the remote lacks are drawn faint); the status lines; the console pane
// (Latin-1 drawn in the LCD's own font); the keyboard.
//
// A shell of the controller: the keys are the controller's one key map and commands (the drawn
// buttons show their keys while the key map is shown), the same commands are clickable in the
// tool line under the status. Closing the window quits as the terminal's q does (the firmware
// shuts down and writes its settings); closing it again stops at once. The window stays open
// across boards (a power cycle, the device switched off and on).
//
// The window is a client of the pacer: it runs in the firmware's thread, takes its events and
// draws in Service, and lets the pacer sleep on the X server's connection between events. It
// redraws only the parts whose content changed (the glass by its change count and pixels, the
// status lines by their text, the console pane, the remote under the pointer), at most 25
// times a second, and hands the screen only those rectangles: the window's surface (on X11
// shared-memory images, not a texture of a renderer, which on a machine without a graphics
// card a software OpenGL draws whole at every change), so an idle jukebox costs next to nothing
// and a playing one little more (docs/design.md has the figures of tools/measure_window.sh).
// Resizing or hiding the window changes only the drawing; the board goes on at the pace of the
// wall clock. Left out: a menu bar (SDL has none; the tool line stands in), high-DPI scaling.
#pragma once

#include "sim/frontend/core/PixelView.h"
#include "sim/frontend/core/Shell.h"
#include "sim/run/Pacer.h"

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace sim {

class Controller;

struct WindowOptions {
    // The label font: the first of these that loads (the firmware's font on drive A:, the one
    // the build made next to the program).
    std::vector<std::string> fontPaths;
    int zoom = kDefaultZoom;
    bool console = true;
};

class Window : public Shell {
public:
    // A changed window is drawn at most this often.
    static constexpr std::chrono::milliseconds kRedrawEvery{40};

    explicit Window(WindowOptions options);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens SDL's video and the window; false with the reason in *error.
    bool Start(Controller& controller, std::string* error) override;
    void Stop() override {}
    // The picture of the last redraw as the window's surface holds it.
    bool ReadScreen(WindowCanvas* out, std::string* error);
    // The pixel size of the window's drawing area.
    WindowSize Size() const { return {view_->Layout().width, view_->Layout().height}; }

    void Service(TimePoint now) override;
    int WakeFd() const override { return wakeFd_; }
    TimePoint NextService(TimePoint now) const override;

private:
    void Handle(const SDL_Event& event);
    void LayOut();
    void Present(const std::vector<Rect>& drawn);

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    bool sdlStarted_ = false;
    int wakeFd_ = -1;
    Controller* controller_ = nullptr;
    std::unique_ptr<PixelView> view_;
    std::string title_;
    TimePoint lastDraw_{};
    // The text input that comes with a key already taken (the key map's closing key, Enter).
    bool swallowText_ = false;
    bool hidden_ = false;
};

} // namespace sim
