// A board with a program folder on drive A: for the display firmware's tests: the graphics
// library open on the LCD, font files written into the folder, the frame buffer and the glass
// read back.
#pragma once

#include "support/BoardTest.h"
#include "support/Golden.h"
#include "support/ProgramFolder.h"

#include "src/lib/video/gfxlcd.h"
#include "src/lib/video/sed1520.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// One glyph of a hand-made font: rows of '#' and '.', all of one width.
using GlyphRows = std::vector<std::string>;

// A font file: glyph count, first code, then the records.
inline std::vector<uint8_t> FontFile(uint8_t first, const std::vector<GlyphRows>& glyphs) {
    std::vector<uint8_t> out{static_cast<uint8_t>(glyphs.size()), first};
    for (const GlyphRows& g : glyphs) {
        size_t w = g.at(0).size(), h = g.size();
        out.insert(out.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                               static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)});
        for (size_t band = 0; band < (h + 7) / 8; ++band) {
            for (size_t x = 0; x < w; ++x) {
                uint8_t byte = 0;
                for (size_t k = 0; k < 8 && band * 8 + k < h; ++k) {
                    byte |= g[band * 8 + k][x] == '#' ? static_cast<uint8_t>(1u << k) : 0;
                }
                out.push_back(byte);
            }
        }
    }
    return out;
}

class DisplayTest : public BoardTest {
protected:
    void SetUp() override {
        static int serial = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("qarvo_display_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        std::filesystem::create_directories(folder_);
        board::BoardConfig config;
        config.drives['A'] = folder_.string();
        Build(config);
        GFX_SetFont(nullptr);
        Fw([] { GFX_Open(); });
        B().Io().ClearTrace();
        outStart_ = board_->Con().Text(board::Console::kOut).size();
    }
    void TearDown() override {
        GFX_SetFont(nullptr);
        BoardTest::TearDown();
        std::filesystem::remove_all(folder_);
    }

    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(folder_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // The system font as the build made it, into the program folder.
    void InstallSystemFont() {
        std::filesystem::copy_file(kBuiltFont, folder_ / "fntd170.fnt",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    GfxFont* Load(const std::string& dosPath) {
        GfxFont* font = nullptr;
        Fw([&] { font = GFX_LoadFont(dosPath.c_str()); });
        return font;
    }

    static uint8_t* Fb() { return LCD_FrameBuffer(); }
    static bool Pixel(int x, int y) { return (Fb()[(y / 8) * LCD_WIDTH + x] >> (y % 8)) & 1; }
    static std::vector<uint8_t> Snapshot() { return {Fb(), Fb() + LCD_BUFFER_SIZE}; }
    // The frame buffer as 32 lines of 122 characters, '#' ink, '.' clear.
    static std::string FbText() {
        std::string out;
        for (int y = 0; y < LCD_HEIGHT; ++y) {
            for (int x = 0; x < LCD_WIDTH; ++x) {
                out += Pixel(x, y) ? '#' : '.';
            }
            out += '\n';
        }
        return out;
    }
    // The set pixels, in frame-buffer order.
    static std::vector<std::pair<int, int>> InkedPixels() {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < LCD_HEIGHT; ++y) {
            for (int x = 0; x < LCD_WIDTH; ++x) {
                if (Pixel(x, y)) {
                    out.emplace_back(x, y);
                }
            }
        }
        return out;
    }

    // What the firmware printed after the set-up opened the display.
    std::string Out() const { return board_->Con().Text(board::Console::kOut).substr(outStart_); }
    std::string Err() const { return board_->Con().Text(board::Console::kErr); }

    std::filesystem::path folder_;
    size_t outStart_ = 0;
};
