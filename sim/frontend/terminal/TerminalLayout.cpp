/*
 * Splits a window into glass, pane and help line without keeping state: ChooseLayout asks Fits for
 * a picture, falls back to text cells, and derives the pane from the height the glass took.
 */
#include "sim/frontend/terminal/TerminalLayout.h"

#include <algorithm>

namespace sim {

namespace {

// Title, frame above and below, help.
constexpr int kLinesBesideGlass = 4;
// The frame's two sides.
constexpr int kColumnsBesideGlass = 2;

bool Fits(GlassCells cells, int lines, int columns, int scale = 1) {
    return GlassLines(cells, scale) + kLinesBesideGlass <= lines &&
           GlassColumns(cells, scale) + kColumnsBesideGlass <= columns;
}

} // namespace

TerminalLayout ChooseLayout(int lines, int columns, bool utf8) {
    TerminalLayout layout;
    layout.helpLine = lines > 1 ? lines - 1 : 0;
    const GlassCells fine = utf8 ? GlassCells::kHalfBlocks : GlassCells::kAscii;
    if (Fits(fine, lines, columns)) {
        layout.picture = true;
        layout.cells = fine;
        // Only enlarging has to spare the pane: scale 2 needs 2 * 16 + 4 + 6 = 42 lines, while
        // scale 1 may use the whole window.
        while (Fits(fine, lines - TerminalLayout::kPaneKept, columns, layout.scale + 1)) {
            ++layout.scale;
        }
        layout.glassColumns = GlassColumns(layout.cells, layout.scale);
        layout.glassLines = GlassLines(layout.cells, layout.scale);
    } else {
        layout.glassColumns =
            std::clamp(columns - kColumnsBesideGlass, 0, TerminalLayout::kTextColumns);
        layout.glassLines = std::clamp(lines - kLinesBesideGlass, 0, TerminalLayout::kTextLines);
        if (layout.glassColumns == 0 || layout.glassLines == 0) {
            layout.glassColumns = layout.glassLines = 0;
        }
    }
    // The 2 is the frame's two lines: with 24 lines and 8 of text, the pane starts at 11 and gets
    // 23 - 11 = 12.
    layout.paneTop = layout.glassLines > 0 ? layout.frameTop + layout.glassLines + 2 : 1;
    layout.paneLines = layout.helpLine > layout.paneTop ? layout.helpLine - layout.paneTop : 0;
    return layout;
}

} // namespace sim
