// Pictures of the LCD as the glass shows it at one moment: a text form for golden comparisons
// and a PNG for people.
//
// Text form: 32 lines of 122 characters, '#' for a dark pixel (ink), '.' for a clear one, each
// line ended by '\n'. PNG: every pixel a zoom x zoom cell with a one-pixel grid between cells,
// in the greenish-yellow of an STN glass; the background is as bright as the backlight's duty.
#pragma once

#include "../board/Board.h"
#include "../board/devices/LcdModule.h"

#include <string>

namespace sim {

constexpr int kDefaultZoom = 4;

// The board's LCD module (null on a board without one).
const board::LcdModule* FindLcd(board::Board& board);

std::string LcdText(const board::LcdModule& lcd);
std::string LcdText(board::Board& board);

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
