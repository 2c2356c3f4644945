#include "Pictures.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace sim {

namespace {

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The glass unlit and fully lit, and its ink.
constexpr Rgb kGlassDark{104, 116, 66};
constexpr Rgb kGlassLit{190, 222, 58};
constexpr Rgb kInkDark{22, 28, 20};
constexpr Rgb kInkLit{30, 44, 30};

void Put(std::vector<uint8_t>& image, int width, int x, int y, Rgb c) {
    uint8_t* p = &image[(static_cast<size_t>(y) * width + x) * 3];
    p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0, 255.0) + 0.5);
    p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0, 255.0) + 0.5);
    p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0, 255.0) + 0.5);
}

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The pixels of one cell as bits, column by column from the top left (x0 y0, x0 y1, ...);
// pixels past the glass's edge are clear.
unsigned CellBits(const board::LcdModule& lcd, int x0, int y0, CellSize size) {
    unsigned bits = 0;
    for (int dx = 0; dx < size.width; ++dx) {
        for (int dy = 0; dy < size.height; ++dy) {
            const int x = x0 + dx, y = y0 + dy;
            if (x < board::LcdModule::kWidth && y < board::LcdModule::kHeight && lcd.Pixel(x, y)) {
                bits |= 1u << (dx * size.height + dy);
            }
        }
    }
    return bits;
}

void AppendCell(std::string& out, GlassCells cells, unsigned bits) {
    switch (cells) {
    case GlassCells::kHalfBlocks: {
        static const char* const kHalf[] = {" ", "\u2580", "\u2584", "\u2588"};
        out += kHalf[bits];
        break;
    }
    case GlassCells::kBraille: {
        // Braille dots 1-2-3-7 run down the left column, 4-5-6-8 down the right one.
        static constexpr unsigned kDot[8] = {0x01, 0x02, 0x04, 0x40, 0x08, 0x10, 0x20, 0x80};
        unsigned code = 0x2800;
        for (int i = 0; i < 8; ++i) {
            if (bits & (1u << i)) {
                code |= kDot[i];
            }
        }
        AppendUtf8(out, code);
        break;
    }
    case GlassCells::kAscii:
        out += " '.:"[bits];
        break;
    case GlassCells::kAsciiQuarter:
        // Bits: upper left, lower left, upper right, lower right; each character has its ink
        // in those quarters.
        out += " `,['\"/F.\\_L]7J#"[bits];
        break;
    }
}

} // namespace

std::vector<std::string> LcdCells(const board::LcdModule& lcd, GlassCells cells) {
    const CellSize size = CellsOf(cells);
    std::vector<std::string> lines;
    for (int y = 0; y < board::LcdModule::kHeight; y += size.height) {
        std::string line;
        for (int x = 0; x < board::LcdModule::kWidth; x += size.width) {
            AppendCell(line, cells, CellBits(lcd, x, y, size));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

const board::LcdModule* FindLcd(board::Board& board) {
    return board.Find<board::LcdModule>(board::kLcdModuleName);
}

std::string LcdText(const board::LcdModule& lcd) {
    std::string out;
    out.reserve((board::LcdModule::kWidth + 1) * board::LcdModule::kHeight);
    for (int y = 0; y < board::LcdModule::kHeight; ++y) {
        for (int x = 0; x < board::LcdModule::kWidth; ++x) {
            out += lcd.Pixel(x, y) ? '#' : '.';
        }
        out += '\n';
    }
    return out;
}

std::string LcdText(board::Board& board) {
    const board::LcdModule* lcd = FindLcd(board);
    return lcd == nullptr ? std::string() : LcdText(*lcd);
}

bool WriteLcdPng(const board::LcdModule& lcd, const std::string& path, int zoom,
                 std::string* error) {
    zoom = std::clamp(zoom, 1, 32);
    const int width = PngWidth(zoom);
    const int height = PngHeight(zoom);
    const double light = std::clamp(lcd.Backlight(), 0.0, 1.0);
    const Rgb glass = Mix(kGlassDark, kGlassLit, light);
    const Rgb ink = Mix(kInkDark, kInkLit, light);
    const Rgb grid = Mix(glass, ink, 0.12);
    std::vector<uint8_t> image(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool gap = zoom > 2 && (x % zoom == zoom - 1 || y % zoom == zoom - 1);
            Rgb c = gap ? grid : lcd.Pixel(x / zoom, y / zoom) ? ink : glass;
            Put(image, width, x, y, c);
        }
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&png, path.c_str(), 0, image.data(), 0, nullptr) == 0) {
        *error = "cannot write " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

bool TakeShot(board::Board& board, const std::string& dir, const std::string& name,
              std::string* error) {
    const board::LcdModule* lcd = FindLcd(board);
    if (lcd == nullptr) {
        *error = "the board has no LCD";
        return false;
    }
    std::filesystem::path base = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (!WriteLcdPng(*lcd, base.string() + ".png", kDefaultZoom, error)) {
        return false;
    }
    std::string text = LcdText(*lcd);
    std::string txtPath = base.string() + ".txt";
    std::FILE* f = std::fopen(txtPath.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        if (f != nullptr) {
            std::fclose(f);
        }
        *error = "cannot write " + txtPath;
        return false;
    }
    if (std::fclose(f) != 0) {
        *error = "cannot write " + txtPath;
        return false;
    }
    return true;
}

} // namespace sim
