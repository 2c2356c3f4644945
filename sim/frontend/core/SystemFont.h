// The system font (assets/font/fntd170.txt, the LCD's own), built into the program so that the
// glass can be read back as text without drive A:.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct FontGlyph {
    unsigned char code;
    int width;
    uint8_t rows[6]; // bit x of a row: column x ink
};

inline constexpr int kSystemFontHeight = 6;

// Every glyph of the font, in code order.
const std::vector<FontGlyph>& SystemFont();

} // namespace sim
