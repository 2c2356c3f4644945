// The window's parts that need no display: the label font read from the firmware's font file,
// and drawing on the canvas.
#include "sim/WindowCanvas.h"
#include "sim/WindowFont.h"

#include <gtest/gtest.h>

#include <string>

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
