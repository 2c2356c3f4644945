/*
 * Draws filled rectangles, images and scaled text into a pixel array held row by row. Clip() cuts
 * its rectangle to the canvas, and FillRect and Blit cut to that clip in turn, so their loops need
 * no test per pixel. Outline and Text draw through FillRect and inherit its clipping; Fill ignores
 * the clip.
 */
#include "sim/frontend/core/WindowCanvas.h"

#include "sim/frontend/core/WindowFont.h"

#include <algorithm>

namespace sim {

void WindowCanvas::Resize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(static_cast<size_t>(width_) * height_, 0xFF000000u);
    Unclip();
}

// The rectangle is cut to the canvas, not to the clip before it, so nested clips do not add up.
// One wholly outside ends with a width or height of 0.
void WindowCanvas::Clip(Rect r) {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.Right(), width_), y1 = std::min(r.Bottom(), height_);
    clip_ = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void WindowCanvas::Fill(uint32_t argb) {
    std::fill(pixels_.begin(), pixels_.end(), argb);
}

void WindowCanvas::FillRect(Rect r, uint32_t argb) {
    const int x0 = std::max(r.x, clip_.x), y0 = std::max(r.y, clip_.y);
    const int x1 = std::min(r.Right(), clip_.Right()), y1 = std::min(r.Bottom(), clip_.Bottom());
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = &pixels_[static_cast<size_t>(y) * width_];
        // max() makes the range empty when the rectangle lies beside the clip; x1 would otherwise
        // come before x0.
        std::fill(row + x0, row + std::max(x0, x1), argb);
    }
}

void WindowCanvas::Outline(Rect r, uint32_t argb) {
    FillRect({r.x, r.y, r.w, 1}, argb);
    FillRect({r.x, r.Bottom() - 1, r.w, 1}, argb);
    FillRect({r.x, r.y, 1, r.h}, argb);
    FillRect({r.Right() - 1, r.y, 1, r.h}, argb);
}

void WindowCanvas::Blit(const GlassImage& image, int x, int y) {
    // The loops run in image coordinates: with x = 4 and a clip from 10, ix0 is 6.
    const int ix0 = std::max(0, clip_.x - x), ix1 = std::min(image.width, clip_.Right() - x);
    const int iy0 = std::max(0, clip_.y - y), iy1 = std::min(image.height, clip_.Bottom() - y);
    for (int iy = iy0; iy < iy1; ++iy) {
        const uint8_t* src = &image.rgba[static_cast<size_t>(iy) * image.width * 4];
        uint32_t* dst = &pixels_[static_cast<size_t>(y + iy) * width_ + x];
        // A plain loop over the row, which the compiler turns into vector shuffles.
        for (int ix = ix0; ix < ix1; ++ix) {
            const uint8_t* p = src + ix * 4;
            dst[ix] = 0xFF000000u | static_cast<uint32_t>(p[0]) << 16 |
                      static_cast<uint32_t>(p[1]) << 8 | p[2];
        }
    }
}

int WindowCanvas::Text(const WindowFont& font, int x, int y, std::string_view latin1, int scale,
                       uint32_t argb) {
    if (!font.Loaded()) {
        return x;
    }
    for (char ch : latin1) {
        const auto code = static_cast<uint8_t>(ch);
        const int w = font.GlyphWidth(code);
        for (int gy = 0; gy < font.Height(); ++gy) {
            for (int gx = 0; gx < w; ++gx) {
                if (font.Ink(code, gx, gy)) {
                    FillRect({x + gx * scale, y + gy * scale, scale, scale}, argb);
                }
            }
        }
        // The one-pixel gap is scaled too: a glyph 5 wide at scale 2 moves x by 12. The returned x
        // includes the gap after the last glyph.
        x += (w + 1) * scale;
    }
    return x;
}

} // namespace sim
