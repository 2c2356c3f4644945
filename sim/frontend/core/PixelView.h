// The whole front end laid out and drawn as pixels, for a shell that shows pictures (the SDL
// window; a page could show the same): the glass as the PNG pictures draw it, at the largest
// whole zoom the size allows; the remote beside it, its buttons drawn faint where the remote in
// hand lacks them and showing their keys while the key map is shown; the status lines and the
// tool line; the console pane with the live notices at its foot (Latin-1 in the LCD's own
// font). Where things go is WindowLayout's, the pixels a WindowCanvas (toolkit-free ARGB).
//
// A shell calls Look() at each service (what changed since the last drawing: the controller's
// revision, the LCD's change count, the status text), Draw() when it will present, and hands
// the rectangles drawn to its screen; the pointer's moves and presses go to PointerAt, Press
// and Release, which press the remote's buttons and the tool line's commands through the
// controller. Nothing here knows a toolkit.
#pragma once

#include "sim/frontend/core/Pictures.h"
#include "sim/frontend/core/WindowCanvas.h"
#include "sim/frontend/core/WindowFont.h"
#include "sim/frontend/core/WindowLayout.h"

#include <array>
#include <string>
#include <vector>

namespace sim {

class Controller;

class PixelView {
public:
    // The parts, each drawn on its own.
    enum Part : unsigned {
        kGlass = 1,
        kStatus = 2,
        kPane = 4,
        kRemote = 8,
        kAllParts = 15,
    };

    explicit PixelView(Controller& controller);

    // The label font: the first of the paths that loads; false with the reason.
    bool LoadFont(const std::vector<std::string>& paths, std::string* why);
    // The drawing area's size in pixels: laid out anew, all to be drawn.
    void Resize(int width, int height);
    const WindowLayout& Layout() const { return layout_; }
    const WindowCanvas& Canvas() const { return canvas_; }

    // What changed since the last drawing (the parts); Pending: whether anything may have.
    unsigned Look();
    bool Pending() const;
    void MarkAll() { dirty_ = kAllParts; }
    // Draws the parts that changed and `parts`; the rectangles drawn, inside the canvas.
    std::vector<Rect> Draw(unsigned parts = 0);

    // The pointer over (x, y), or gone from the view.
    void PointerAt(int x, int y);
    void PointerGone();
    // The mouse button pressed at (x, y): a button of the remote held, or a tool's command.
    void Press(int x, int y);
    void Release();

private:
    std::string StatusLine(int line) const;
    void DrawRemote();
    void DrawPane();
    void DrawTools();

    Controller& controller_;
    WindowFont font_;
    WindowCanvas canvas_;
    GlassImage glass_;
    WindowLayout layout_;
    bool console_ = true, keyMap_ = false;
    unsigned dirty_ = kAllParts;
    uint64_t revision_ = 0;
    uint64_t glassChanges_ = ~0ull;
    std::string glassShown_; // the LCD's pixels and duty last drawn
    std::string status_[2];
    int hover_ = -1, hoverTool_ = -1;
    std::array<Rect, 5> toolRects_{};
};

} // namespace sim
