// LCD pictures: the script's `shot` step writes a PNG and the text form of the glass.
#include "board/devices/LcdModule.h"
#include "sim/frontend/core/Pictures.h"
#include "sim/run/Runner.h"
#include "support/LcdBus.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    int Brightness(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return p[0] + p[1] + p[2];
    }
};

Decoded ReadPng(const std::string& path) {
    Decoded d;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << png.message;
        return d;
    }
    png.format = PNG_FORMAT_RGB;
    d.width = static_cast<int>(png.width);
    d.height = static_cast<int>(png.height);
    d.rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, d.rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << path << ": " << png.message;
    }
    return d;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Before the firmware starts: both controllers on, a diagonal across the seam of the halves
// and the backlight at the given counts.
void DrawDiagonal(board::Board& b, uint16_t on, uint16_t off) {
    EnableLcdBus(b);
    SwitchOnLcd(b);
    for (int x = 45; x < 77; ++x) {
        int y = x - 45;
        bool left = x < board::Sed1520::kSegments;
        uint16_t cmd = left ? kLeftCommand : kRightCommand;
        int column = left ? x : x - board::Sed1520::kSegments;
        b.OutByte(cmd, static_cast<uint8_t>(board::Sed1520::kSetPage + y / 8));
        b.OutByte(cmd, static_cast<uint8_t>(column));
        b.OutByte(left ? kLeftData : kRightData, static_cast<uint8_t>(1 << (y % 8)));
    }
    // Timer 0: on count, off count, start.
    CallWith(b, 0xA1, 0x85, 0, 3, on);
    CallWith(b, 0xA1, 0x8B, 0, 1, off);
    CallWith(b, 0xA1, 0x86);
}

// A dark bar on the left half's second page (rows 8 to 15), with a clear letter-like gap in it.
void DrawBar(board::Board& b) {
    b.OutByte(kLeftCommand, static_cast<uint8_t>(board::Sed1520::kSetPage + 1));
    b.OutByte(kLeftCommand, 10);
    for (int x = 10; x < 40; ++x) {
        b.OutByte(kLeftData, static_cast<uint8_t>(x == 20 || x == 21 ? 0xC3 : 0xFF));
    }
}

struct Shot {
    std::string text;
    Decoded png;
    std::vector<std::string> taken;
};

// Runs the program with its drive A: and the shots folder (made by the runner's caller) in the
// test's folder.
Shot RunWithShot(const TempFolder& folder, const std::string& shots, uint16_t on, uint16_t off) {
    const std::string dir = (folder / shots).string();
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(folder / "A");
    sim::RunOptions options;
    options.board.drives['A'] = (folder / "A").string();
    options.shotsDir = dir;
    std::string error;
    EXPECT_TRUE(sim::ParseScript("shot glass\nwait 1000\nshot never\n", &options.script, &error))
        << error;
    sim::Runner runner(options);
    runner.OnBoot([on, off](board::Board& b) { DrawDiagonal(b, on, off); });
    runner.Run();
    Shot s;
    s.text = ReadFile(dir + "/glass.txt");
    s.png = ReadPng(dir + "/glass.png");
    s.taken = runner.ShotsTaken();
    EXPECT_EQ(s.text, sim::LcdText(runner.Board())) << "the glass changed after the shot";
    return s;
}

} // namespace

TEST(Pictures, ShotWritesTheGlassAsTextAndPng) {
    TempFolder folder;
    Shot s = RunWithShot(folder, "shots", 1250, 10);
    const std::string dir = (folder / "shots").string();
    EXPECT_EQ(s.taken, std::vector<std::string>{"glass"});
    EXPECT_FALSE(std::filesystem::exists(dir + "/never.png"));

    // The text form: 32 lines of 122, the diagonal crossing from the left controller to the right.
    std::vector<std::string> lines;
    std::istringstream in(s.text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 32u);
    for (int y = 0; y < 32; ++y) {
        std::string expected(122, '.');
        expected[45 + y] = '#';
        EXPECT_EQ(lines[y], expected) << "line " << y;
    }

    ASSERT_EQ(s.png.width, sim::PngWidth(sim::kDefaultZoom));
    ASSERT_EQ(s.png.height, sim::PngHeight(sim::kDefaultZoom));
    const int z = sim::kDefaultZoom;
    int ink = s.png.Brightness(61 * z + 1, 16 * z + 1);  // pixel (61, 16)
    int clear = s.png.Brightness(61 * z + 1, 0 * z + 1); // pixel (61, 0)
    EXPECT_LT(ink * 2, clear) << "ink is dark on the lit glass";
}

TEST(Pictures, BackgroundFollowsTheBacklightDuty) {
    TempFolder folder;
    Shot dim = RunWithShot(folder, "dim", 50, 1250);
    Shot bright = RunWithShot(folder, "lit", 1250, 10);
    EXPECT_EQ(dim.text, bright.text);
    const int z = sim::kDefaultZoom;
    EXPECT_LT(dim.png.Brightness(z + 1, z + 1) + 100, bright.png.Brightness(z + 1, z + 1));
}

TEST(Pictures, ScriptRefusesBadShotNames) {
    sim::Script script;
    std::string error;
    for (const char* bad : {"shot ../x", "shot .hidden", "shot a/b", "shot"}) {
        EXPECT_FALSE(sim::ParseScript(bad, &script, &error)) << bad;
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    }
    EXPECT_TRUE(sim::ParseScript("shot menu-1.after_key", &script, &error)) << error;
}

namespace {

std::string Utf8(unsigned code) {
    std::string s;
    if (code < 0x80) {
        s += static_cast<char>(code);
    } else {
        s += static_cast<char>(0xE0 | (code >> 12));
        s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (code & 0x3F));
    }
    return s;
}

} // namespace

// The terminal's glass in character cells, from the diagonal (pixel 45 + y, y for every line y).
TEST(Pictures, GlassInCharacterCells) {
    board::Board b;
    board::AssembleBoard(b, board::BoardConfig{});
    DrawDiagonal(b, 1250, 10);
    const board::LcdModule* lcd = sim::FindLcd(b);
    ASSERT_NE(lcd, nullptr);

    struct Mark {
        int line, column;
        std::string shown;
    };
    struct Case {
        sim::GlassCells cells;
        const char* name;
        std::string blank;
        std::vector<Mark> marks;
    };
    std::vector<Case> cases = {
        {sim::GlassCells::kHalfBlocks, "half blocks", " ", {}},
        {sim::GlassCells::kAscii, "ascii", " ", {}},
        {sim::GlassCells::kBraille, "braille", Utf8(0x2800), {}},
        {sim::GlassCells::kAsciiQuarter, "ascii quarter", " ", {}},
    };
    for (int r = 0; r < 16; ++r) {
        // One pixel a cell across: the upper one, then the lower one of each line pair.
        cases[0].marks.push_back({r, 45 + 2 * r, Utf8(0x2580)});
        cases[0].marks.push_back({r, 46 + 2 * r, Utf8(0x2584)});
        cases[1].marks.push_back({r, 45 + 2 * r, "'"});
        cases[1].marks.push_back({r, 46 + 2 * r, "."});
        // Two across: upper right, then lower left.
        cases[3].marks.push_back({r, 22 + r, "'"});
        cases[3].marks.push_back({r, 23 + r, ","});
    }
    for (int r = 0; r < 8; ++r) {
        // Four lines a cell: dot 4 (right, top); dots 2 and 6; dot 7 (left, bottom).
        cases[2].marks.push_back({r, 22 + 2 * r, Utf8(0x2808)});
        cases[2].marks.push_back({r, 23 + 2 * r, Utf8(0x2822)});
        cases[2].marks.push_back({r, 24 + 2 * r, Utf8(0x2840)});
    }
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> grid(
            sim::GlassLines(c.cells),
            std::vector<std::string>(sim::GlassColumns(c.cells), c.blank));
        for (const Mark& m : c.marks) {
            grid[m.line][m.column] = m.shown;
        }
        const std::vector<std::string> shown = sim::LcdCells(*lcd, c.cells);
        ASSERT_EQ(shown.size(), grid.size()) << c.name;
        for (size_t y = 0; y < grid.size(); ++y) {
            std::string expected;
            for (const std::string& cell : grid[y]) {
                expected += cell;
            }
            EXPECT_EQ(shown[y], expected) << c.name << ", line " << y;
        }
    }
}

// The one renderer of the glass (the PNG pictures and the window): read back at every zoom it
// gives the same pixels as the text form, and each cell is one colour apart from its grid line.
TEST(Pictures, GlassImageReadsBackAsTheTextAtEveryZoom) {
    board::Board b;
    board::AssembleBoard(b, board::BoardConfig{});
    DrawDiagonal(b, 1250, 10);
    const board::LcdModule* lcd = sim::FindLcd(b);
    ASSERT_NE(lcd, nullptr);
    sim::GlassImage image;
    for (int zoom : {1, 2, 3, 4, 7}) {
        sim::RenderGlass(*lcd, zoom, &image);
        ASSERT_EQ(image.width, 122 * zoom);
        ASSERT_EQ(image.height, 32 * zoom);
        EXPECT_EQ(sim::GlassImageText(image), sim::LcdText(*lcd)) << "zoom " << zoom;
        const int inner = zoom > 2 ? zoom - 1 : zoom; // the grid takes the last row and column
        const int x0 = 45 * zoom, y0 = 0;             // pixel (45, 0) is ink
        for (int y = 0; y < inner; ++y) {
            for (int x = 0; x < inner; ++x) {
                ASSERT_EQ(image.Rgb(x0 + x, y0 + y), image.Rgb(x0, y0)) << "zoom " << zoom;
            }
        }
    }
    sim::RenderGlass(*lcd, 0, &image);
    EXPECT_EQ(image.zoom, 1) << "zoom clamped";
}

// Between two dark pixels the grid is dark: a dark area (the selected row's bar) is one solid
// dark at every zoom, while between clear pixels, and between a dark and a clear one, the grid
// line stays.
TEST(Pictures, ADarkAreaIsSolidSoThatItsLettersStandOut) {
    board::Board b;
    board::AssembleBoard(b, board::BoardConfig{});
    DrawDiagonal(b, 1250, 10);
    DrawBar(b);
    const board::LcdModule* lcd = sim::FindLcd(b);
    ASSERT_NE(lcd, nullptr);
    sim::GlassImage image;
    for (int zoom : {3, 4, 6}) {
        sim::RenderGlass(*lcd, zoom, &image);
        int joined = 0, apart = 0;
        for (int py = 0; py + 1 < 32; ++py) {
            for (int px = 0; px + 1 < 122; ++px) {
                const bool here = lcd->Pixel(px, py), right = lcd->Pixel(px + 1, py);
                const uint32_t cell = image.Rgb(px * zoom, py * zoom);
                const uint32_t line = image.Rgb(px * zoom + zoom - 1, py * zoom);
                if (here && right) {
                    ASSERT_EQ(line, cell) << zoom << ": " << px << "," << py;
                    ++joined;
                } else {
                    ASSERT_NE(line, cell) << zoom << ": " << px << "," << py;
                    ++apart;
                }
                const uint32_t under = image.Rgb(px * zoom, py * zoom + zoom - 1);
                EXPECT_EQ(under == cell, here && lcd->Pixel(px, py + 1)) << px << "," << py;
            }
        }
        EXPECT_GT(joined, 0);
        EXPECT_GT(apart, 0);
    }
}

namespace {

int Sum(uint32_t rgb) {
    return static_cast<int>((rgb >> 16) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF));
}

} // namespace

// The backlight's glow: brightest in the middle of the lit glass, and visibly dimmer at a low
// duty; the unlit glass is even; the ink stays dark at every duty.
TEST(Pictures, GlowFollowsTheDuty) {
    struct Case {
        uint16_t on, off;
    };
    std::vector<int> middles, edges, inks;
    for (Case c : {Case{1250, 1}, Case{100, 1150}, Case{1, 1250}}) {
        board::Board b;
        board::AssembleBoard(b, board::BoardConfig{});
        DrawDiagonal(b, c.on, c.off);
        sim::GlassImage image;
        sim::RenderGlass(*sim::FindLcd(b), 1, &image);
        middles.push_back(Sum(image.Rgb(30, 16)));
        edges.push_back(Sum(image.Rgb(121, 31)));
        inks.push_back(Sum(image.Rgb(45 + 16, 16)));
    }
    EXPECT_GT(middles[0], edges[0] + 30) << "the glow's middle at full duty";
    EXPECT_GT(middles[0], middles[1] + 100) << "low duty is visibly dimmer";
    EXPECT_GE(middles[1], middles[2]);
    EXPECT_NEAR(middles[2], edges[2], 3) << "no glow without light";
    for (int ink : inks) {
        EXPECT_LT(ink, 130);
    }
}
