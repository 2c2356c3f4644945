// Where the terminal front end puts its parts in a window of a given size: the title line on
// top, the glass in a frame below it, the console pane, the help line at the bottom.
//
// The glass is drawn in the finest cells that fit whole, frame included: with UTF-8 half
// blocks (124 x 20 at least) or braille cells (63 x 12), without UTF-8 ASCII at one or two
// pixels a character across (124 x 20 or 63 x 20). A window too small for any of them shows no
// glass but says what it needs; the glass is never cut. A large window draws the glass larger,
// by whole characters per pixel (scale n: 122n + 2 columns, 16n + 4 lines), as long as
// kPaneKept lines of the console pane stay visible below it.
#pragma once

#include "sim/frontend/core/Pictures.h"

#include <string>

namespace sim {

struct TerminalLayout {
    static constexpr int kPaneKept = 6;
    bool showGlass = false;
    GlassCells cells = GlassCells::kHalfBlocks;
    int scale = 1;                        // characters per pixel across (Scalable cells only)
    int frameTop = 1;                     // the frame's upper line; the glass starts below it
    int glassColumns = 0, glassLines = 0; // inside the frame
    int paneTop = 0, paneLines = 0;       // the console pane (no lines: no pane)
    int helpLine = 0;
    std::string why;  // without the glass: what the window lacks
    int whyLines = 0; // the message's lines at the window's width, from frameTop on
};

TerminalLayout ChooseLayout(int lines, int columns, bool utf8);

} // namespace sim
