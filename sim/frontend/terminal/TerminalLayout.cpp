#include "sim/frontend/terminal/TerminalLayout.h"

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
    const GlassCells coarse = utf8 ? GlassCells::kBraille : GlassCells::kAsciiQuarter;
    if (Fits(fine, lines, columns) || Fits(coarse, lines, columns)) {
        layout.showGlass = true;
        layout.cells = Fits(fine, lines, columns) ? fine : coarse;
        if (layout.cells == fine) {
            while (Fits(fine, lines - TerminalLayout::kPaneKept, columns, layout.scale + 1)) {
                ++layout.scale;
            }
        }
        layout.glassColumns = GlassColumns(layout.cells, layout.scale);
        layout.glassLines = GlassLines(layout.cells, layout.scale);
        layout.paneTop = layout.frameTop + layout.glassLines + 2;
    } else {
        layout.cells = coarse;
        layout.why = "The LCD needs a window of " +
                     std::to_string(GlassColumns(coarse) + kColumnsBesideGlass) + " x " +
                     std::to_string(GlassLines(coarse) + kLinesBesideGlass) + " (this one is " +
                     std::to_string(columns) + " x " + std::to_string(lines) + ")";
        if (!utf8 && Fits(GlassCells::kBraille, lines, columns)) {
            layout.why += "; with a UTF-8 locale it fits";
        }
        // The message wraps to the window's width; the pane starts below it.
        const int width = columns > 0 ? columns : 1;
        layout.whyLines = static_cast<int>((layout.why.size() + width - 1) / width);
        layout.paneTop = layout.frameTop + layout.whyLines;
    }
    layout.paneLines = layout.helpLine > layout.paneTop ? layout.helpLine - layout.paneTop : 0;
    return layout;
}

} // namespace sim
