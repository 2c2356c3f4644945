// The terminal front end's pure parts: where the glass goes in a window, and the console pane.
#include "sim/frontend/core/ConsolePane.h"
#include "sim/frontend/terminal/TerminalLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sim::ConsolePane;

// ChooseLayout is checked against windows worked out by hand. In each row paneTop is glassLines +
// 3, and the pane gets what is left above the help line: 24 lines with 8 glass lines give paneTop
// 11 and 24 - 1 - 11 = 12 pane lines.
TEST(TerminalLayout, APictureWhereItFitsElseTheGlassReadAsText) {
    struct Case {
        int lines, columns;
        bool utf8;
        bool picture;
        int glassColumns, glassLines;
        int paneTop, paneLines;
        // Defaulted, so the rows that leave it out expect an unscaled glass.
        int scale = 1;
    };
    // The rows sit on the edges. A picture needs 122 + 2 columns, so 123 falls back to text. Scale
    // 2 needs 244 + 2 columns and 32 + 3 lines, and must still leave 6 pane lines: 42 lines do (42
    // - 1 - 35), 41 would leave 5 and stay at scale 1.
    const Case cases[] = {
        {20, 124, true, true, 122, 16, 19, 0}, // the smallest for half blocks
        {19, 124, true, false, 61, 8, 11, 7},
        {24, 123, true, false, 61, 8, 11, 12},
        {24, 80, true, false, 61, 8, 11, 12},
        {24, 80, false, false, 61, 8, 11, 12},
        {12, 63, true, false, 61, 8, 11, 0},
        {12, 40, true, false, 38, 8, 11, 0}, // narrower: fewer cells across
        {8, 63, true, false, 61, 4, 7, 0},   // lower: fewer lines
        {20, 124, false, true, 122, 16, 19, 0},
        // Larger: two characters a pixel once the pane keeps its lines below it.
        {42, 246, true, true, 244, 32, 35, 6, 2},
        {41, 246, true, true, 122, 16, 19, 21, 1},
        {60, 245, true, true, 122, 16, 19, 40, 1},
        {80, 400, false, true, 366, 48, 51, 28, 3},
    };
    for (const Case& c : cases) {
        const sim::TerminalLayout l = sim::ChooseLayout(c.lines, c.columns, c.utf8);
        const std::string what = std::to_string(c.columns) + " x " + std::to_string(c.lines) +
                                 (c.utf8 ? " UTF-8" : " ASCII");
        EXPECT_EQ(l.picture, c.picture) << what;
        EXPECT_EQ(l.glassColumns, c.glassColumns) << what;
        EXPECT_EQ(l.glassLines, c.glassLines) << what;
        EXPECT_EQ(l.paneTop, c.paneTop) << what;
        EXPECT_EQ(l.paneLines, c.paneLines) << what;
        EXPECT_EQ(l.helpLine, c.lines - 1) << what;
        EXPECT_EQ(l.scale, c.scale) << what;
    }
}

// Sweeps the sizes the table leaves out, tiny ones included, for the relations that must hold
// whatever layout is chosen.
TEST(TerminalLayout, EveryWindowKeepsItsPartsApart) {
    for (bool utf8 : {true, false}) {
        for (int lines = 1; lines <= 60; ++lines) {
            for (int columns = 1; columns <= 400; ++columns) {
                const sim::TerminalLayout l = sim::ChooseLayout(lines, columns, utf8);
                const std::string what = std::to_string(columns) + " x " + std::to_string(lines);
                if (l.picture) {
                    EXPECT_EQ(l.glassColumns, sim::GlassColumns(l.cells, l.scale)) << what;
                    EXPECT_EQ(l.glassLines, sim::GlassLines(l.cells, l.scale)) << what;
                    if (l.scale > 1) {
                        EXPECT_GE(l.paneLines, sim::TerminalLayout::kPaneKept) << what;
                    }
                } else if (lines >= 5 && columns >= 3) {
                    // Three columns are the two of the frame and one of glass, the least in which
                    // text can show.
                    EXPECT_GT(l.glassLines, 0) << what;
                }
                // Without glass lines there is no frame to place, so the relations below do not
                // apply.
                if (l.glassLines == 0) {
                    continue;
                }
                EXPECT_LE(l.glassColumns + 2, columns) << what;
                // The frame's bottom line lies above the pane and the help line.
                const int frameBottom = l.frameTop + l.glassLines + 1;
                EXPECT_LT(frameBottom, l.helpLine) << what;
                EXPECT_LE(frameBottom, l.paneTop - 1) << what;
                EXPECT_LE(l.paneTop + l.paneLines, l.helpLine) << what;
            }
        }
    }
}

namespace {

// The macros cannot take a bare braced list as an operand, so this turns one into the vector that
// Rows is compared with.
std::vector<ConsolePane::Line> L(std::initializer_list<ConsolePane::Line> lines) {
    return lines;
}

} // namespace

TEST(ConsolePane, FaultsStandWhereTheyHappened) {
    ConsolePane pane(true);
    // The text stops in mid-line on purpose: the fault must close "second ha" as a row of its own,
    // and the later "lf" must start a new row after it.
    pane.AddText("first\r\nsecond ha");
    pane.AddFault("board fault: port 0x300");
    pane.AddText("lf\tdone\x07\n");
    // The carriage return leaves no trace, the tab turns into four spaces and the bell into one,
    // so no control character reaches the terminal from these rows.
    EXPECT_EQ(pane.Rows(80, 10), L({{"first", false},
                                    {"second ha", false},
                                    {"board fault: port 0x300", true},
                                    {"lf    done ", false}}));
    // The last lines only, the line being written included.
    pane.AddText("open");
    EXPECT_EQ(pane.Rows(80, 2), L({{"lf    done ", false}, {"open", false}}));
}

TEST(ConsolePane, WrapsByCharacters) {
    const std::string oe = "\xC3\xB6"; // one character in UTF-8, two bytes
    ConsolePane utf8(true);
    utf8.AddText(oe + oe + oe + oe + oe + "\n");
    // Five characters at width 2 give rows of 2, 2 and 1. Counted in bytes, a row would hold just
    // one of them.
    EXPECT_EQ(utf8.Rows(2, 10), L({{oe + oe, false}, {oe + oe, false}, {oe, false}}));
    ConsolePane bytes(false);
    bytes.AddText("abcde\n");
    bytes.AddFault("fault");
    // The limit counts wrapped rows, not lines: ab, cd, e, fa, ul, t are six, and the last four
    // begin in the middle of the first line. Each piece of a fault keeps its mark.
    EXPECT_EQ(bytes.Rows(2, 4), L({{"e", false}, {"fa", true}, {"ul", true}, {"t", true}}));
}

TEST(ConsolePane, KeepsTheLastLines) {
    ConsolePane pane(false);
    for (int i = 0; i < 1500; ++i) {
        pane.AddText(std::to_string(i) + "\n");
    }
    // Asks for more rows than were added, so the pane's own limit is what cuts them: 1500 lines
    // less the oldest 500.
    const std::vector<ConsolePane::Line> rows = pane.Rows(80, 5000);
    ASSERT_EQ(rows.size(), ConsolePane::kKept);
    EXPECT_EQ(rows.front().text, "500");
    EXPECT_EQ(rows.back().text, "1499");
}
