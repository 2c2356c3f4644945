// Pictures of the LCD as the glass shows it at one moment: a text form for golden comparisons
// and a PNG for people.
//
// Text form: 32 lines of 122 characters, '#' for a dark pixel (ink), '.' for a clear one, each
// line ended by '\n'. Character cells for a terminal: several pixels to a character, ink as the
// character's foreground (Unicode half blocks or braille, or plain ASCII). PNG: every pixel a zoom
// x zoom cell with a one-pixel grid between cells, in the greenish-yellow of an STN glass; the
// background is as bright as the backlight's duty.
#pragma once

#include "../board/Board.h"
#include "../board/devices/LcdModule.h"

#include <string>
#include <vector>

namespace sim {

constexpr int kDefaultZoom = 4;

// The board's LCD module (null on a board without one).
const board::LcdModule* FindLcd(board::Board& board);

std::string LcdText(const board::LcdModule& lcd);
std::string LcdText(board::Board& board);

// The glass in character cells, one string per character line (UTF-8 or ASCII).
enum class GlassCells {
    kHalfBlocks,   // 1 x 2 pixels a character: U+2580 upper, U+2584 lower, U+2588 both
    kBraille,      // 2 x 4 pixels a character: U+2800 and the dot bits
    kAscii,        // 1 x 2: ' upper, . lower, : both
    kAsciiQuarter, // 2 x 2: a character whose shape has ink in the same quarters (` ' , . _ [ ...)
};
struct CellSize {
    int width, height; // pixels a character covers
};
constexpr CellSize CellsOf(GlassCells cells) {
    return cells == GlassCells::kHalfBlocks || cells == GlassCells::kAscii ? CellSize{1, 2}
           : cells == GlassCells::kBraille                                 ? CellSize{2, 4}
                                                                           : CellSize{2, 2};
}
// The glass's size in characters.
constexpr int GlassColumns(GlassCells cells) {
    return (board::LcdModule::kWidth + CellsOf(cells).width - 1) / CellsOf(cells).width;
}
constexpr int GlassLines(GlassCells cells) {
    return (board::LcdModule::kHeight + CellsOf(cells).height - 1) / CellsOf(cells).height;
}
std::vector<std::string> LcdCells(const board::LcdModule& lcd, GlassCells cells);

// Size of the PNG at a zoom.
constexpr int PngWidth(int zoom) {
    return board::LcdModule::kWidth * zoom;
}
constexpr int PngHeight(int zoom) {
    return board::LcdModule::kHeight * zoom;
}
// Writes the picture as a PNG; false with the reason in *error.
bool WriteLcdPng(const board::LcdModule& lcd, const std::string& path, int zoom,
                 std::string* error);

// Writes DIR/NAME.png and DIR/NAME.txt; false with the reason in *error.
bool TakeShot(board::Board& board, const std::string& dir, const std::string& name,
              std::string* error);

} // namespace sim
