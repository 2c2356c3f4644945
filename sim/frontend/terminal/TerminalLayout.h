// Where the terminal front end puts its parts in a window of a given size: the status line on
// top, the glass in a frame below it, the console pane, the notices, the help line at the bottom.
//
// The glass is a picture in the finest cells that fit whole, frame included: UTF-8 half blocks
// (124 x 20 at least), without UTF-8 ASCII at one pixel a character across. A large window draws
// the picture larger, by whole characters per pixel (scale n: 122n + 2 columns, 16n + 4 lines),
// as long as kPaneKept lines of the console pane stay visible below it. Where no picture fits,
// the glass is read back as text (GlassText.h): kTextColumns x kTextLines cells, or as many as
// the window has, so that from 80 x 24 up the glass can be read.
#pragma once

#include "sim/frontend/core/Pictures.h"

#include <string>

namespace sim {

struct TerminalLayout {
    static constexpr int kPaneKept = 6;
    static constexpr int kTextColumns = 61, kTextLines = 8; // two by four pixels a cell
    bool picture = false;                 // the glass as a picture, else read as text
    GlassCells cells = GlassCells::kHalfBlocks;
    int scale = 1;                        // characters per pixel across (Scalable cells only)
    int frameTop = 1;                     // the frame's upper line; the glass starts below it
    int glassColumns = 0, glassLines = 0; // inside the frame (no lines: no glass)
    int paneTop = 0, paneLines = 0;       // the console pane and the notices (no lines: none)
    int helpLine = 0;
};

TerminalLayout ChooseLayout(int lines, int columns, bool utf8);

} // namespace sim
