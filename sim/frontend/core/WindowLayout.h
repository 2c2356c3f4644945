// Where the window's parts go for a window size: the glass at the largest whole zoom that fits
// (aspect kept, every LCD pixel zoom x zoom screen pixels), the remote beside it, the status
// lines and the console pane under the glass. Pure arithmetic, so that hit tests and sizes are
// checked without a display.
//
//   +------------------------------+  +--------------+
//   | bezel: the glass at zoom Z   |  | remote: 9 x 4|
//   +------------------------------+  | buttons (the |
//   status (time, backlight, file)    | grid of      |
//   status line 2 (sound, notice)     | Buttons.h)   |
//   the tool line (F1 keys, ...)      |              |
//   console pane (when shown)         +--------------+
#pragma once

#include "sim/frontend/core/Buttons.h"
#include "sim/frontend/core/WindowCanvas.h"

#include <array>

namespace sim {

struct WindowLayout {
    static constexpr int kMargin = 12;
    static constexpr int kBezel = 8;
    static constexpr int kTextScale = 2;
    static constexpr int kLineHeight = 16; // a line of text at kTextScale
    static constexpr int kButtonWidth = 62, kButtonHeight = 26, kButtonGap = 6;
    static constexpr int kRemotePadding = 12, kRemoteTitle = 22;
    static constexpr int kStatusLines = 3; // time and backlight; sound or a notice; the tools
    static constexpr int kMinConsoleLines = 4;
    static constexpr int kDefaultConsoleLines = 8;

    int width = 0, height = 0;
    int zoom = 1;
    Rect bezel, glass, status, console, remote;
    int consoleLines = 0; // 0: the pane is hidden
    std::array<Rect, 28> buttons{};

    // The button under a point (its board number), or -1.
    int ButtonAt(int x, int y) const;
};

// The layout of a window of that size; the zoom is at least 1 (a window too small for it is
// drawn clipped) and at most kMaxZoom.
WindowLayout LayOutWindow(int width, int height, bool console);
// The window size that gives this zoom (with kDefaultConsoleLines when the pane is shown).
struct WindowSize {
    int width, height;
};
WindowSize WindowSizeFor(int zoom, bool console);

} // namespace sim
