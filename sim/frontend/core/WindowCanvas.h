// The window's picture in memory: 32-bit ARGB pixels (0xAARRGGBB, the layout of SDL's ARGB8888),
// drawn by the window's parts and handed to the screen as one texture. Drawing clips to the
// canvas; nothing here knows SDL, so the window's picture can be checked without a display.
//
// Text comes from the firmware's own LCD font (WindowFont.h), scaled by whole pixels.
#pragma once

#include "sim/frontend/core/Pictures.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace sim {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
};

class WindowFont;

class WindowCanvas {
public:
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    const uint32_t* Pixels() const { return pixels_.data(); }
    uint32_t* MutablePixels() { return pixels_.data(); }
    uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // Drawing stays inside this rectangle (the whole canvas after Resize).
    void Clip(Rect r);
    void Unclip() { clip_ = {0, 0, width_, height_}; }

    void Fill(uint32_t argb);
    void FillRect(Rect r, uint32_t argb);
    // A one-pixel outline.
    void Outline(Rect r, uint32_t argb);
    // The glass image with its top left at (x, y).
    void Blit(const GlassImage& image, int x, int y);
    // Latin-1 text at (x, y), every font pixel scale x scale; returns the x after it. Without a
    // font nothing is drawn.
    int Text(const WindowFont& font, int x, int y, std::string_view latin1, int scale,
             uint32_t argb);

private:
    int width_ = 0, height_ = 0;
    Rect clip_;
    std::vector<uint32_t> pixels_;
};

} // namespace sim
