/*
 * Computes the rectangles of the window's parts from a window size, and a window size from a zoom.
 * Both directions use the same width and height functions, so a window made by WindowSizeFor gets
 * its zoom back from LayOutWindow. A new margin or padding must go into both those sums and the
 * rectangles LayOutWindow places.
 */
#include "sim/frontend/core/WindowLayout.h"

#include <algorithm>

namespace sim {

namespace {

using L = WindowLayout;

constexpr int kRemoteWidth =
    2 * L::kRemotePadding + kRemoteColumns * L::kButtonWidth + (kRemoteColumns - 1) * L::kButtonGap;
constexpr int kRemoteHeight = L::kRemoteTitle + 2 * L::kRemotePadding +
                              kRemoteRows * L::kButtonHeight + (kRemoteRows - 1) * L::kButtonGap;
constexpr int kStatusHeight = L::kStatusLines * L::kLineHeight + 8;

constexpr int BezelWidth(int zoom) {
    return board::LcdModule::kWidth * zoom + 2 * L::kBezel;
}
constexpr int BezelHeight(int zoom) {
    return board::LcdModule::kHeight * zoom + 2 * L::kBezel;
}
constexpr int ConsoleHeight(int lines) {
    // A hidden pane takes no padding either; 4 lines take 4 * 16 + 8 = 72.
    return lines > 0 ? lines * L::kLineHeight + 8 : 0;
}
// The left column (glass, status, console) and the whole window for a zoom.
constexpr int WidthFor(int zoom) {
    return L::kMargin + BezelWidth(zoom) + L::kMargin + kRemoteWidth + L::kMargin;
}
constexpr int LeftHeight(int zoom, int consoleLines) {
    return BezelHeight(zoom) + kStatusHeight + ConsoleHeight(consoleLines);
}
constexpr int HeightFor(int zoom, int consoleLines) {
    return 2 * L::kMargin + std::max(LeftHeight(zoom, consoleLines), kRemoteHeight);
}

} // namespace

// The gaps between buttons give -1, and so does an unfilled slot, whose empty rectangle contains
// no point.
int WindowLayout::ButtonAt(int x, int y) const {
    for (size_t b = 0; b < buttons.size(); ++b) {
        if (buttons[b].Contains(x, y)) {
            return static_cast<int>(b);
        }
    }
    return -1;
}

WindowSize WindowSizeFor(int zoom, bool console) {
    zoom = std::clamp(zoom, 1, kMaxZoom);
    // The 8 default console lines exceed the 4 that LayOutWindow reserves, so the height does not
    // cost this zoom.
    return {WidthFor(zoom), HeightFor(zoom, console ? L::kDefaultConsoleLines : 0)};
}

WindowLayout LayOutWindow(int width, int height, bool console) {
    WindowLayout l;
    l.width = width;
    l.height = height;
    const int minLines = console ? L::kMinConsoleLines : 0;
    l.zoom = 1;
    // The remote may be cut at the bottom of a low window; the glass's column decides.
    for (int z = kMaxZoom; z > 1; --z) {
        // The largest zoom that fits wins; if none does, zoom stays 1 whatever the size.
        if (WidthFor(z) <= width && 2 * L::kMargin + LeftHeight(z, minLines) <= height) {
            l.zoom = z;
            break;
        }
    }
    // What is left over goes round the whole, so the glass and the remote stay together.
    const int x0 = std::max(0, (width - WidthFor(l.zoom)) / 2);
    const int y0 = L::kMargin;
    l.bezel = {x0 + L::kMargin, y0, BezelWidth(l.zoom), BezelHeight(l.zoom)};
    l.glass = {l.bezel.x + L::kBezel, l.bezel.y + L::kBezel, board::LcdModule::kWidth * l.zoom,
               board::LcdModule::kHeight * l.zoom};
    // The 4 pixels above the status come out of its height, so its bottom still matches
    // LeftHeight.
    l.status = {l.bezel.x, l.bezel.Bottom() + 4, l.bezel.w, kStatusHeight - 4};
    if (console) {
        const int top = l.status.Bottom();
        // The pane reaches down to the window's margin or the remote's foot, whichever is lower; 8
        // is the padding ConsoleHeight adds. A room of 100 gives 6 lines and a pane of 104.
        const int room = std::max(height - L::kMargin, y0 + kRemoteHeight) - top - 8;
        l.consoleLines = std::max(minLines, room / L::kLineHeight);
        l.console = {l.bezel.x, top, l.bezel.w, ConsoleHeight(l.consoleLines)};
    }
    l.remote = {l.bezel.Right() + L::kMargin, y0, kRemoteWidth, kRemoteHeight};
    for (const ButtonInfo& b : ButtonTable()) {
        // A button spanning 2 columns also covers the gap between them: 2 * 62 + 6 = 130.
        l.buttons[b.button] = {
            l.remote.x + L::kRemotePadding + b.column * (L::kButtonWidth + L::kButtonGap),
            l.remote.y + L::kRemoteTitle + L::kRemotePadding +
                b.row * (L::kButtonHeight + L::kButtonGap),
            b.span * L::kButtonWidth + (b.span - 1) * L::kButtonGap, L::kButtonHeight};
    }
    return l;
}

} // namespace sim
