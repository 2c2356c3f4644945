/*
 * Decodes a bitmap font from bytes and answers questions about its pixels and widths. Load hands a
 * file's contents to Parse, which replaces the held font only once the whole input has been
 * accepted. Ink and GlyphWidth look glyphs up through Find, and TextWidth goes through GlyphWidth,
 * so a code the font lacks is measured and drawn by the same substitute.
 */
#include "sim/frontend/core/WindowFont.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace sim {

bool WindowFont::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!Parse(bytes.str(), error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool WindowFont::Parse(std::string_view bytes, std::string* error) {
    auto byte = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    if (bytes.size() < 2 || byte(0) == 0) {
        *error = "not a font (no glyphs)";
        return false;
    }
    const int count = byte(0);
    const int first = byte(1);
    // Codes are one byte: first 32 with 224 glyphs ends at 255 and passes, one more would not.
    if (first + count > 256) {
        *error = "not a font (codes beyond 255)";
        return false;
    }
    std::vector<Glyph> glyphs;
    int height = 0;
    size_t at = 2;
    for (int i = 0; i < count; ++i) {
        if (at + 4 > bytes.size()) {
            *error = "cut short";
            return false;
        }
        Glyph g;
        g.width = byte(at) | byte(at + 1) << 8;
        g.height = byte(at + 2) | byte(at + 3) << 8;
        at += 4;
        // A label font: a glyph larger than the glass is no glyph of this font.
        if (g.width == 0 || g.width > 122 || g.height == 0 || g.height > 32) {
            *error = "a glyph of " + std::to_string(g.width) + " x " + std::to_string(g.height);
            return false;
        }
        // Eight rows share a band of one byte per column, and the last band is rounded up: 5 x 9
        // takes 5 * 2 = 10 bytes.
        const size_t size = static_cast<size_t>(g.width) * ((g.height + 7) / 8);
        if (at + size > bytes.size()) {
            *error = "cut short";
            return false;
        }
        g.columns.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
        height = std::max(height, g.height);
        glyphs.push_back(std::move(g));
    }
    // Bytes after the last glyph are ignored.
    first_ = first;
    height_ = height;
    glyphs_ = std::move(glyphs);
    return true;
}

// The first row sets the width: longer rows are cut and shorter ones leave clear pixels. A code
// outside the font, or no rows at all, changes nothing.
void WindowFont::SetGlyph(uint8_t code, const std::vector<std::string>& rows) {
    const int i = code - first_;
    if (i < 0 || i >= static_cast<int>(glyphs_.size()) || rows.empty()) {
        return;
    }
    Glyph g;
    g.width = static_cast<int>(rows[0].size());
    g.height = static_cast<int>(rows.size());
    g.columns.assign(static_cast<size_t>(g.width) * ((g.height + 7) / 8), 0);
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width && x < static_cast<int>(rows[y].size()); ++x) {
            if (rows[y][x] == '#') {
                g.columns[static_cast<size_t>(y / 8) * g.width + x] |=
                    static_cast<uint8_t>(1u << (y % 8));
            }
        }
    }
    // The height only grows here, even if the glyph replaced was the tallest.
    height_ = std::max(height_, g.height);
    glyphs_[static_cast<size_t>(i)] = std::move(g);
}

// The pointer leads into glyphs_, so it holds only until Parse replaces them. Null means that the
// font lacks both the code and '?'.
const WindowFont::Glyph* WindowFont::Find(uint8_t code) const {
    auto at = [this](int c) -> const Glyph* {
        const int i = c - first_;
        return i >= 0 && i < static_cast<int>(glyphs_.size()) ? &glyphs_[i] : nullptr;
    };
    const Glyph* g = at(code);
    return g != nullptr ? g : at('?');
}

int WindowFont::GlyphWidth(uint8_t code) const {
    const Glyph* g = Find(code);
    return g != nullptr ? g->width : 0;
}

bool WindowFont::Ink(uint8_t code, int x, int y) const {
    const Glyph* g = Find(code);
    if (g == nullptr || x < 0 || y < 0 || x >= g->width || y >= g->height) {
        return false;
    }
    // In a glyph 5 wide, pixel (2, 9) is bit 1 of byte 1 * 5 + 2 = 7.
    return (g->columns[static_cast<size_t>(y / 8) * g->width + x] >> (y % 8)) & 1;
}

int WindowFont::TextWidth(std::string_view latin1) const {
    int width = 0;
    for (char c : latin1) {
        const int w = GlyphWidth(static_cast<uint8_t>(c));
        if (w > 0) {
            width += w + 1;
        }
    }
    // Widths 5 and 3 give 6 + 4 - 1 = 9: the gap after the last glyph is taken off.
    return width > 0 ? width - 1 : 0;
}

} // namespace sim
