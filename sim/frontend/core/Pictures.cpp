#include "sim/frontend/core/Pictures.h"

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

Rgb Scale(Rgb c, double f) {
    return Rgb{c.r * f, c.g * f, c.b * f};
}

// The glass unlit and fully lit, and its ink.
constexpr Rgb kGlassDark{104, 116, 66};
constexpr Rgb kGlassLit{190, 222, 58};
constexpr Rgb kInkDark{22, 28, 20};
constexpr Rgb kInkLit{30, 44, 30};
// How much brighter the middle of the lit glass is than its edges at full duty.
constexpr double kGlow = 0.16;
// Half way between the darkest clear glass and the lightest ink, as R + G + B.
constexpr int kInkThreshold = static_cast<int>(
    (kGlassDark.r + kGlassDark.g + kGlassDark.b + kInkLit.r + kInkLit.g + kInkLit.b) / 2);

void Put(uint8_t* p, Rgb c) {
    p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0, 255.0) + 0.5);
    p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0, 255.0) + 0.5);
    p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0, 255.0) + 0.5);
    p[3] = 255;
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

std::vector<std::string> LcdCells(const board::LcdModule& lcd, GlassCells cells, int scale) {
    const CellSize size = CellsOf(cells);
    std::vector<std::string> lines;
    if (Scalable(cells) && scale > 1) {
        // Character line r shows half lines 2r and 2r + 1; a half line is 1 / scale pixel.
        for (int r = 0; r < GlassLines(cells, scale); ++r) {
            const int upper = 2 * r / scale, lower = (2 * r + 1) / scale;
            std::string line;
            for (int c = 0; c < GlassColumns(cells, scale); ++c) {
                const int x = c / scale;
                AppendCell(line, cells,
                           (lcd.Pixel(x, upper) ? 1u : 0u) | (lcd.Pixel(x, lower) ? 2u : 0u));
            }
            lines.push_back(std::move(line));
        }
        return lines;
    }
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

uint32_t GlassImage::Rgb(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

namespace {

uint32_t Packed(Rgb c) {
    uint8_t bytes[4];
    Put(bytes, c);
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The colours of the glass at one duty: for every LCD pixel its clear glass (the glow depends on
// the place) and the grid line beside it, and the ink, each as the image's four bytes.
void MakePalette(double light, GlassImage::Palette* palette) {
    constexpr int kW = board::LcdModule::kWidth, kH = board::LcdModule::kHeight;
    palette->light = light;
    palette->clear.resize(static_cast<size_t>(kW) * kH);
    palette->line.resize(palette->clear.size());
    const Rgb glass = Mix(kGlassDark, kGlassLit, light);
    const Rgb ink = Mix(kInkDark, kInkLit, light);
    palette->ink = Packed(ink);
    // The glow is a gentle ellipse over the whole glass, scaled by the duty.
    for (int py = 0; py < kH; ++py) {
        const double dy = (py + 0.5 - kH / 2.0) / (kH / 2.0);
        for (int px = 0; px < kW; ++px) {
            const double dx = (px + 0.5 - kW / 2.0) / (kW / 2.0);
            const double falloff = std::min(1.0, (dx * dx + dy * dy) / 2.0);
            const Rgb clear = Scale(glass, 1.0 + kGlow * light * (0.5 - falloff));
            palette->clear[static_cast<size_t>(py) * kW + px] = Packed(clear);
            palette->line[static_cast<size_t>(py) * kW + px] = Packed(Mix(clear, ink, 0.12));
        }
    }
}

} // namespace

void RenderGlass(const board::LcdModule& lcd, int zoom, GlassImage* image) {
    constexpr int kW = board::LcdModule::kWidth, kH = board::LcdModule::kHeight;
    zoom = std::clamp(zoom, 1, kMaxZoom);
    image->zoom = zoom;
    image->width = kW * zoom;
    image->height = kH * zoom;
    image->rgba.resize(static_cast<size_t>(image->width) * image->height * 4);
    const double light = std::clamp(lcd.Backlight(), 0.0, 1.0);
    GlassImage::Palette& palette = image->palette;
    if (palette.clear.empty() || palette.light != light) {
        MakePalette(light, &palette);
    }
    const bool grid = zoom > 2;
    const int inner = grid ? zoom - 1 : zoom;
    const size_t rowBytes = static_cast<size_t>(image->width) * 4;
    // One colour per LCD pixel, so that every cell stays crisp: the first screen row of a pixel
    // row is drawn, the cell's other rows are copies of it, and the grid's row is the lines'.
    // Between two dark pixels the grid is dark too: a dark area (the selected row's bar) is one
    // solid dark, in which the clear pixels of its letters stand out, instead of a mesh of light
    // lines that hides them.
    auto ink = [&lcd](int x, int y) { return x < kW && y < kH && lcd.Pixel(x, y); };
    for (int py = 0; py < kH; ++py) {
        uint8_t* first = &image->rgba[static_cast<size_t>(py) * zoom * rowBytes];
        uint8_t* out = first;
        for (int px = 0; px < kW; ++px) {
            const size_t at = static_cast<size_t>(py) * kW + px;
            const bool dark = lcd.Pixel(px, py);
            const uint32_t cell = dark ? palette.ink : palette.clear[at];
            for (int x = 0; x < inner; ++x, out += 4) {
                std::memcpy(out, &cell, 4);
            }
            if (grid) {
                const bool joined = dark && ink(px + 1, py);
                std::memcpy(out, joined ? &palette.ink : &palette.line[at], 4);
                out += 4;
            }
        }
        for (int y = 1; y < inner; ++y) {
            std::memcpy(first + y * rowBytes, first, rowBytes);
        }
        if (grid) {
            uint8_t* line = first + inner * rowBytes;
            for (int px = 0; px < kW; ++px) {
                const size_t at = static_cast<size_t>(py) * kW + px;
                const bool down = lcd.Pixel(px, py) && ink(px, py + 1);
                const bool corner = down && ink(px + 1, py) && ink(px + 1, py + 1);
                const uint32_t* below = down ? &palette.ink : &palette.line[at];
                for (int x = 0; x < inner; ++x, line += 4) {
                    std::memcpy(line, below, 4);
                }
                std::memcpy(line, corner ? &palette.ink : &palette.line[at], 4);
                line += 4;
            }
        }
    }
}

std::string GlassImageText(const GlassImage& image) {
    std::string out;
    if (image.zoom <= 0) {
        return out;
    }
    const int columns = image.width / image.zoom, lines = image.height / image.zoom;
    out.reserve(static_cast<size_t>(columns + 1) * lines);
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int mx = x * image.zoom + (image.zoom - 1) / 2;
            const int my = y * image.zoom + (image.zoom - 1) / 2;
            const uint32_t c = image.Rgb(mx, my);
            const int sum = static_cast<int>((c >> 16) & 0xFF) + static_cast<int>((c >> 8) & 0xFF) +
                            static_cast<int>(c & 0xFF);
            out += sum < kInkThreshold ? '#' : '.';
        }
        out += '\n';
    }
    return out;
}

bool EncodePng(const GlassImage& image, std::vector<uint8_t>* png) {
    png_image header;
    std::memset(&header, 0, sizeof header);
    header.version = PNG_IMAGE_VERSION;
    header.width = static_cast<png_uint_32>(image.width);
    header.height = static_cast<png_uint_32>(image.height);
    header.format = PNG_FORMAT_RGBA;
    header.flags = PNG_IMAGE_FLAG_FAST;
    // Enough for any picture of the glass; libpng says so when it is not.
    png->resize(image.rgba.size() + 4096);
    png_alloc_size_t size = png->size();
    if (png_image_write_to_memory(&header, png->data(), &size, 0, image.rgba.data(), 0, nullptr) ==
        0) {
        png_image_free(&header);
        png->clear();
        return false;
    }
    png->resize(size);
    return true;
}

bool WriteLcdPng(const board::LcdModule& lcd, const std::string& path, int zoom,
                 std::string* error) {
    GlassImage image;
    RenderGlass(lcd, zoom, &image);
    return WriteGlassPng(image, path, error);
}

bool WriteGlassPng(const GlassImage& image, const std::string& path, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) == 0) {
        *error = "cannot write " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

bool TakeShot(board::Board& board, const std::string& dir, const std::string& name,
              std::string* error, int zoom, const GlassImage* shown) {
    const board::LcdModule* lcd = FindLcd(board);
    if (lcd == nullptr) {
        *error = "the board has no LCD";
        return false;
    }
    // Each file is whole once it has its name (a watcher never reads half a picture): written
    // aside, then renamed.
    const std::string base = (std::filesystem::path(dir.empty() ? "." : dir) / name).string();
    std::error_code ec;
    const bool png = shown != nullptr ? WriteGlassPng(*shown, base + ".png.part", error)
                                      : WriteLcdPng(*lcd, base + ".png.part", zoom, error);
    if (!png) {
        std::filesystem::remove(base + ".png.part", ec);
        return false;
    }
    std::filesystem::rename(base + ".png.part", base + ".png", ec);
    if (ec) {
        *error = "cannot write " + base + ".png: " + ec.message();
        return false;
    }
    const std::string text = LcdText(*lcd);
    const std::string txtPath = base + ".txt";
    std::FILE* f = std::fopen((txtPath + ".part").c_str(), "wb");
    bool written = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f != nullptr && std::fclose(f) != 0) {
        written = false;
    }
    if (written) {
        std::filesystem::rename(txtPath + ".part", txtPath, ec);
    }
    if (!written || ec) {
        std::filesystem::remove(txtPath + ".part", ec);
        *error = "cannot write " + txtPath;
        return false;
    }
    return true;
}

} // namespace sim
