// The glass read back as text, as a person reads it: from its pixels alone, with the LCD's own
// font (the system font of assets/font, built into the program), never from the firmware's
// strings. A terminal too narrow for the glass's picture shows this reading.
//
// Every run of glyphs of the font found on the glass becomes a line of text at its place: the
// glyph's top row and left column. A glyph counts when its whole cell (its columns and the gap
// after it, six rows) matches the glass exactly, ink on clear or (selected, inverted) clear on
// ink. Whatever ink no glyph explains (the frame of a pop-up box, a bar, a progress bar) is kept
// as it is, for a reader to draw with block characters.
//
// Left out: text of another font or size, glyphs cut by the glass's edge.
#pragma once

#include "board/devices/LcdModule.h"

#include <array>
#include <bitset>
#include <string>
#include <vector>

namespace sim {

struct GlassGlyph {
    unsigned char code; // Latin-1
    int x;              // its left column
    bool inverted;      // clear on ink
};

struct GlassLine {
    int y = 0;        // the glyphs' top row
    std::string text; // Latin-1: the glyphs with a space for each gap as wide as a space or more
    std::vector<GlassGlyph> glyphs;
    bool inverted = false; // most of its glyphs are clear on ink (the selected row)
    // The columns of the ink the inverted glyphs stand in (the selected row's bar), or empty.
    int barFrom = 0, barTo = 0;
};

using GlassPixels = std::array<std::bitset<board::LcdModule::kWidth>, board::LcdModule::kHeight>;

struct GlassReading {
    std::vector<GlassLine> lines; // top to bottom
    GlassPixels rest;             // the ink no glyph explains
};

GlassPixels PixelsOf(const board::LcdModule& lcd);
// From LcdText's form ('#' ink, '.' clear, 32 lines of 122).
GlassPixels PixelsOfText(const std::string& text);

GlassReading ReadGlassPixels(const GlassPixels& pixels);
// The lines alone.
std::vector<GlassLine> ReadGlass(const board::LcdModule& lcd);

// The reading laid out in character cells `columns` wide and `rows` high: every line of text at
// its place (its x scaled to the columns, its y to the rows), the rest drawn with block
// characters (2 x 2 pixels a cell through the quadrant blocks, UTF-8; '#' and ' ' in ASCII).
// Each cell says whether it is shown inverted.
struct GlassTextCell {
    std::string text = " "; // one character, UTF-8 (or ASCII)
    bool inverted = false;
};
using GlassTextGrid = std::vector<std::vector<GlassTextCell>>;
GlassTextGrid LayGlassText(const GlassReading& reading, int columns, int rows, bool utf8);
// The grid as plain lines (inverted cells unmarked), for tests and notes.
std::vector<std::string> GlassTextLines(const GlassTextGrid& grid);

} // namespace sim
