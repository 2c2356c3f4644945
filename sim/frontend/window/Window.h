// The interactive front end in a window (SDL2): the glass as the PNG pictures draw it, at the
// largest whole zoom the window's size allows (4x by default); the remote beside it, whose
// buttons a click presses and a held mouse button holds (the protocol's repeats until it is let
// go), through the virtual remote of --remote and the infrared receiver, so the firmware decodes
// real frames (buttons the remote lacks are drawn faint); the status lines; the console pane
// (Latin-1 drawn in the LCD's own font); the keyboard.
//
// Keys (WindowKeyBindings): Enter = PLAY, Backspace = STOP, then the terminal's remote keys. No
// key reaches the firmware's console by accident, since any console key switches the jukebox off
// from the list: ':' and then a key types that one key on purpose (Enter as CR, Escape as
// Escape). F1 or '?' shows the key map (the drawn buttons show their keys; any key closes it and
// does nothing else), F2 shows or hides the console pane, F5 power-cycles the board, F12 writes
// a picture of the glass as the window shows it into the shots folder (window_NNN.png from the
// window's own pixels, window_NNN.txt the LCD's pixels, as a script's shot). The same commands
// are clickable in the tool line under the status.
//
// Closing the window switches the jukebox off as the terminal's q does (the firmware shuts down
// and writes its settings); closing it again stops at once. A power cycle stops the board at
// once, as pulling the plug does (nothing written), and the program boots a fresh board on the
// same drives (PowerCycleAsked); the window stays open across boards (Attach / Detach).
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

#include "sim/frontend/core/ConsolePane.h"
#include "sim/frontend/core/RemoteKeys.h"
#include "sim/frontend/window/WindowCanvas.h"
#include "sim/frontend/window/WindowFont.h"
#include "sim/frontend/window/WindowLayout.h"
#include "sim/run/Pacer.h"

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace sim {

class Session;

struct WindowOptions {
    // Where F12 writes its pictures (empty: the current folder).
    std::string shotsDir;
    // The label font: the first of these that loads (the firmware's font on drive A:, the one
    // the build made next to the program).
    std::vector<std::string> fontPaths;
    int zoom = kDefaultZoom;
    bool console = true;
};

// The window's key bindings: Enter and Backspace, then the terminal's table.
const KeyBindings& WindowKeyBindings();

class Window : public PacerClient {
public:
    // A changed window is drawn at most this often.
    static constexpr std::chrono::milliseconds kRedrawEvery{40};
    static constexpr std::chrono::milliseconds kNoticeFor{4000};

    explicit Window(WindowOptions options);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens SDL's video and the window; false with the reason in *error.
    bool Open(std::string* error);
    // The board shown and the session that takes the input, for one boot; Detach before the
    // board goes.
    void Attach(board::Board& board, Session& session);
    void Detach();
    // Whether the user asked for a power cycle during the last boot.
    bool PowerCycleAsked() const { return powerCycle_; }
    // The picture of the last redraw as the window's surface holds it.
    bool ReadScreen(WindowCanvas* out, std::string* error);
    // The pixel size of the window's drawing area.
    WindowSize Size() const { return {layout_.width, layout_.height}; }

    void Service(TimePoint now) override;
    int WakeFd() const override { return wakeFd_; }
    TimePoint NextService(TimePoint now) const override;

private:
    struct Fed;
    void Handle(const SDL_Event& event);
    void OnKey(Key key);
    void OnClick(int x, int y);
    void Notice(const std::string& text);
    void Shot();
    void PowerCycle();
    void ShowKeyMap();
    void LayOut();
    std::string StatusLine(int line) const;
    // The parts of the window, each drawn and handed to the screen on its own.
    enum Part : unsigned {
        kGlass = 1,
        kStatus = 2,
        kPane = 4,
        kRemote = 8,
        kAllParts = 15,
    };
    void Draw(unsigned parts);
    void DrawRemote();
    void DrawPane();
    void DrawTools();

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    bool sdlStarted_ = false;
    int wakeFd_ = -1;
    WindowFont font_;
    WindowCanvas canvas_;
    GlassImage glass_;
    WindowLayout layout_;
    bool console_;

    board::Board* board_ = nullptr;
    Session* session_ = nullptr;
    std::shared_ptr<Fed> fed_; // what the board's observers fill (they outlive a Detach)
    bool powerCycle_ = false;

    // What is shown, and the parts that must be drawn again.
    unsigned dirty_ = kAllParts;
    TimePoint lastDraw_{};
    uint64_t glassChanges_ = ~0ull;
    std::string glassShown_; // the LCD's pixels and duty last drawn
    std::string status_[2];
    int hover_ = -1, held_ = -1, hoverTool_ = -1;
    bool keyMap_ = false;
    // The text input that comes with a key already taken (the key map's closing key, Enter).
    bool swallowText_ = false;
    std::array<Rect, 5> toolRects_{};
    bool consolePrefix_ = false;
    bool hidden_ = false;
    std::string notice_;
    TimePoint noticeUntil_{};
    int shots_ = 0;
};

} // namespace sim
