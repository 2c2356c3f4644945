// The window's parts that need no display: where things go for a window size, the label font
// read from the firmware's font file, and drawing on the canvas.
#include "sim/frontend/core/WindowCanvas.h"
#include "sim/frontend/core/WindowFont.h"
#include "sim/frontend/core/WindowLayout.h"

#include <gtest/gtest.h>

#include <string>

// The zoom is the largest that fits: the size made for a zoom gives it, a pixel less the one
// below (in height: once the glass's column is taller than the remote, and the console pane's
// lines give way first); the glass keeps its aspect at every size.
TEST(WindowLayout, ZoomFollowsTheWindowSize) {
    for (bool console : {false, true}) {
        for (int zoom = 1; zoom <= 12; ++zoom) {
            const sim::WindowSize size = sim::WindowSizeFor(zoom, console);
            const sim::WindowLayout l = sim::LayOutWindow(size.width, size.height, console);
            EXPECT_EQ(l.zoom, zoom) << "console " << console;
            EXPECT_EQ(l.glass.w, 122 * zoom);
            EXPECT_EQ(l.glass.h, 32 * zoom);
            EXPECT_LE(l.remote.Right(), size.width);
            EXPECT_LE(std::max(l.remote.Bottom(), console ? l.console.Bottom() : 0), size.height);
            if (zoom > 1) {
                EXPECT_EQ(sim::LayOutWindow(size.width - 1, size.height, console).zoom, zoom - 1);
                EXPECT_EQ(sim::LayOutWindow(size.width, size.height - 1, console).zoom,
                          !console && zoom >= 8 ? zoom - 1 : zoom)
                    << "console " << console << ": the pane's lines give way first";
            }
        }
    }
    EXPECT_EQ(sim::LayOutWindow(10, 10, true).zoom, 1) << "a tiny window is drawn clipped";
    // Room left over goes to the console pane's lines.
    const sim::WindowSize size = sim::WindowSizeFor(4, true);
    EXPECT_GT(sim::LayOutWindow(size.width, size.height + 200, true).consoleLines,
              sim::LayOutWindow(size.width, size.height, true).consoleLines);
}

// Every button of the remote is drawn once, apart from the others, and a point finds it.
TEST(WindowLayout, ButtonsAreApartAndFoundByAPoint) {
    const sim::WindowSize size = sim::WindowSizeFor(4, true);
    const sim::WindowLayout l = sim::LayOutWindow(size.width, size.height, true);
    for (int b = 0; b < 28; ++b) {
        const sim::Rect r = l.buttons[b];
        EXPECT_GT(r.w, 0) << b;
        EXPECT_GE(r.x, l.remote.x);
        EXPECT_LE(r.Right(), l.remote.Right());
        EXPECT_LE(r.Bottom(), l.remote.Bottom());
        EXPECT_EQ(l.ButtonAt(r.x, r.y), b);
        EXPECT_EQ(l.ButtonAt(r.Right() - 1, r.Bottom() - 1), b);
        EXPECT_EQ(l.ButtonAt(r.x + r.w / 2, r.y + r.h / 2), b);
    }
    EXPECT_EQ(l.ButtonAt(l.glass.x + 1, l.glass.y + 1), -1);
    EXPECT_EQ(l.ButtonAt(l.remote.x + 1, l.remote.y + 1), -1) << "the remote's title";
}

// The label font is the firmware's own font file; a file that is not one is refused whole.
TEST(WindowFont, ReadsTheFirmwareFontAndRefusesBrokenFiles) {
    sim::WindowFont font;
    std::string error;
    ASSERT_TRUE(font.Load(QARVO_BINARY_DIR "/fntd170.fnt", &error)) << error;
    EXPECT_EQ(font.Height(), 6);
    // "!" is one column (assets/font/fntd170.txt); a gap of one between glyphs, none after.
    EXPECT_EQ(font.GlyphWidth('!'), 1);
    EXPECT_EQ(font.TextWidth("!!"), 3);
    EXPECT_EQ(font.TextWidth(""), 0);
    EXPECT_TRUE(font.Ink('!', 0, 0));
    EXPECT_FALSE(font.Ink('!', 0, 3)) << "the gap above the dot";
    EXPECT_FALSE(font.Ink('!', 1, 0)) << "outside the glyph";
    EXPECT_TRUE(font.Ink('\xF6', 0, 0) && font.Ink('\xF6', 2, 0) && !font.Ink('\xF6', 1, 0))
        << "the Latin-1 o with diaeresis has its dots";

    // One glyph of code 65, 2 x 6: two column bytes.
    const std::string good = std::string("\x01\x41\x02\x00\x06\x00", 6) + "\x3F\x01";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case bad[] = {
        {"empty", ""},
        {"no glyphs", std::string("\x00\x20", 2)},
        {"codes beyond 255", std::string("\x02\xFF", 2) + good.substr(2)},
        {"cut in a header", good.substr(0, 4)},
        {"cut in the columns", good.substr(0, 7)},
        {"a zero-width glyph", std::string("\x01\x41\x00\x00\x06\x00", 6)},
        {"a glyph taller than the glass", std::string("\x01\x41\x01\x00\x40\x00", 6) + "12345678"},
    };
    sim::WindowFont other;
    ASSERT_TRUE(other.Parse(good, &error)) << error;
    for (const Case& c : bad) {
        EXPECT_FALSE(other.Parse(c.bytes, &error)) << c.what;
        EXPECT_EQ(other.GlyphWidth('A'), 2) << c.what << ": the font stays as it was";
    }
    EXPECT_EQ(other.GlyphWidth('B'), 0) << "no '?' to stand in";
}

// Text is drawn in the font's pixels at a whole scale, clipped to the canvas's clip.
TEST(WindowCanvas, TextAtAScaleStaysInsideTheClip) {
    sim::WindowFont font;
    std::string error;
    ASSERT_TRUE(font.Load(QARVO_BINARY_DIR "/fntd170.fnt", &error)) << error;
    sim::WindowCanvas c;
    c.Resize(40, 20);
    c.Fill(0xFF000000);
    const int end = c.Text(font, 2, 3, "!!", 2, 0xFFFFFFFF);
    EXPECT_EQ(end, 2 + 2 * 2 * 2) << "each glyph and its gap, scaled";
    EXPECT_EQ(c.At(2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(3, 4), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(4, 3), 0xFF000000u) << "the gap";
    EXPECT_EQ(c.At(6, 3), 0xFFFFFFFFu) << "the second I";
    c.Fill(0xFF000000);
    c.Clip({0, 0, 5, 20});
    c.Text(font, 2, 3, "!!", 2, 0xFFFFFFFF);
    EXPECT_EQ(c.At(2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(6, 3), 0xFF000000u) << "beyond the clip";
    c.Unclip();
    c.FillRect({-5, -5, 100, 100}, 0xFF123456);
    EXPECT_EQ(c.At(39, 19), 0xFF123456u);
}
