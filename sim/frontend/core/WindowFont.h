// The firmware's LCD font (fntd170.fnt, made by tools/mkfont from assets/font/fntd170.txt) read
// for the window's own labels, so that the window needs no font of the host: the glyph count,
// the first code, then per glyph its width and height (16-bit little-endian) and its column
// bytes, band by band of 8 rows, bit 0 the top row of the band. A glyph is followed by a
// one-pixel gap, as on the glass. Codes outside the font are drawn as '?' when the font has it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class WindowFont {
public:
    // Reads a font file; false with the reason in *error (the font stays as it was).
    bool Load(const std::string& path, std::string* error);
    // Reads the font from bytes (a file's contents).
    bool Parse(std::string_view bytes, std::string* error);
    bool Loaded() const { return !glyphs_.empty(); }
    // Replaces the glyph of a code the font has by rows of '#' (ink) and '.' (clear).
    void SetGlyph(uint8_t code, const std::vector<std::string>& rows);

    // Pixel rows of the tallest glyph (0 without a font).
    int Height() const { return height_; }
    // Width of a text in font pixels, the gaps between glyphs included (none after the last).
    int TextWidth(std::string_view latin1) const;
    // Whether the pixel (x, y) of the glyph of `code` is ink (false outside it).
    bool Ink(uint8_t code, int x, int y) const;
    int GlyphWidth(uint8_t code) const;

private:
    struct Glyph {
        int width = 0, height = 0;
        std::vector<uint8_t> columns; // band by band
    };
    const Glyph* Find(uint8_t code) const;

    int first_ = 0;
    int height_ = 0;
    std::vector<Glyph> glyphs_;
};

} // namespace sim
