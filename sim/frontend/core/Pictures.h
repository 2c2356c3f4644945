// Pictures of the LCD as the glass shows it at one moment: a text form for golden comparisons
// and an image for people (the PNG pictures and the window draw the same one).
//
// Text form: 32 lines of 122 characters, '#' for a dark pixel (ink), '.' for a clear one, each
// line ended by '\n'. Character cells for a terminal: several pixels to a character, ink as the
// character's foreground (Unicode half blocks or braille, or plain ASCII). Image: every pixel a
// zoom x zoom cell with a one-pixel grid between cells (from zoom 3 on), in the greenish-yellow
// of an STN glass. The backlight lights it from behind: the clear glass goes from the grey-green
// of an unlit panel (duty 0, ambient light only) to the bright yellow-green of full duty, with a
// glow that is strongest in the middle and falls off towards the edges, as the light of the
// LEDs behind the diffuser does; the ink stays dark at every duty.
#pragma once

#include "board/Board.h"
#include "board/devices/LcdModule.h"

#include <cstdint>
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
// Cells of one pixel a character across (half blocks, ASCII) also draw the glass larger:
// at scale n every pixel is n characters wide and n half characters high, still square.
constexpr bool Scalable(GlassCells cells) {
    return CellsOf(cells).width == 1;
}
// The glass's size in characters.
constexpr int GlassColumns(GlassCells cells, int scale = 1) {
    return (board::LcdModule::kWidth * scale + CellsOf(cells).width - 1) / CellsOf(cells).width;
}
constexpr int GlassLines(GlassCells cells, int scale = 1) {
    return (board::LcdModule::kHeight * scale + CellsOf(cells).height - 1) / CellsOf(cells).height;
}
// The scale counts only for Scalable cells.
std::vector<std::string> LcdCells(const board::LcdModule& lcd, GlassCells cells, int scale = 1);

// The glass as an RGBA image (bytes R, G, B, A; rows top to bottom, no padding) at an integer
// zoom. Rendering into the same image again reuses its buffer.
struct GlassImage {
    int width = 0, height = 0, zoom = 0;
    std::vector<uint8_t> rgba;
    // The colours of the duty last rendered (each as the image's four bytes), made again only
    // when the duty changes.
    struct Palette {
        double light = -1;
        std::vector<uint32_t> clear, line; // per LCD pixel, row by row
        uint32_t ink = 0;
    };
    Palette palette;
    // The colour at (x, y) as 0xRRGGBB.
    uint32_t Rgb(int x, int y) const;
};
constexpr int kMaxZoom = 32;
// Renders the glass at `zoom` (clamped to 1..kMaxZoom).
void RenderGlass(const board::LcdModule& lcd, int zoom, GlassImage* image);
// The pixels of the LCD as text (LcdText's form) read back from an image of the glass: a cell is
// ink when its middle is darker than half way between the ink and the clear glass of the image.
// For pictures that went through a window and its screenshot.
std::string GlassImageText(const GlassImage& image);

// Size of the PNG at a zoom.
constexpr int PngWidth(int zoom) {
    return board::LcdModule::kWidth * zoom;
}
constexpr int PngHeight(int zoom) {
    return board::LcdModule::kHeight * zoom;
}
// The image as a PNG file's bytes, made for speed rather than size (a picture that is sent at
// once); false if libpng refused.
bool EncodePng(const GlassImage& image, std::vector<uint8_t>* png);
// Writes the picture as a PNG; false with the reason in *error.
bool WriteLcdPng(const board::LcdModule& lcd, const std::string& path, int zoom,
                 std::string* error);

// Writes an image of the glass as a PNG; false with the reason in *error.
bool WriteGlassPng(const GlassImage& image, const std::string& path, std::string* error);

// Writes DIR/NAME.png (the glass at the zoom, or the image shown of it) and DIR/NAME.txt (the
// LCD's pixels); false with the reason in *error.
bool TakeShot(board::Board& board, const std::string& dir, const std::string& name,
              std::string* error, int zoom = kDefaultZoom, const GlassImage* shown = nullptr);

} // namespace sim
