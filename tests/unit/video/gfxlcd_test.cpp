// The drawing half of gfxlcd, on the frame buffer of the LCD driver.
#include "DisplayTest.h"

#include <utility>

namespace {

using Pixels = std::vector<std::pair<int, int>>;

class GfxTest : public DisplayTest {};

// Without a range check (122, 0) would land in byte 122 of the frame buffer, which is column 0 of
// the second band, and show up at row 8.
TEST_F(GfxTest, PixelsOutsideTheScreenAreDropped) {
    Fw([] {
        GFX_PutPixel(122, 0, 1);
        GFX_PutPixel(-1, 5, 1);
        GFX_PutPixel(3, 32, 1);
        GFX_PutPixel(3, -1, 1);
        GFX_PutPixel(-32768, 32767, 1);
    });
    EXPECT_TRUE(InkedPixels().empty());
    Fw([] {
        GFX_PutPixel(121, 31, 1);
        GFX_PutPixel(0, 0, 7);
    });
    // (121, 31) lies in band 31 / 8 = 3 at bit 31 % 8 = 7: byte 3 * 122 + 121 holds 0x80.
    EXPECT_EQ(Fb()[3 * 122 + 121], 0x80);
    EXPECT_EQ(Fb()[0], 0x01);
    Fw([] { GFX_PutPixel(121, 31, 0); });
    EXPECT_EQ(InkedPixels(), (Pixels{{0, 0}}));
}

// The first two cases run the same line from either end and expect the same pixels, so a line can
// be erased from the end opposite to the one it was drawn from.
TEST_F(GfxTest, LinesFollowBresenhamInEitherDirection) {
    struct Case {
        int x0, y0, x1, y1;
        Pixels pixels; // in frame-buffer order (row by row)
    };
    const Case cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {5, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {2, 0, 0, 2, {{2, 0}, {1, 1}, {0, 2}}},
        {4, 3, 1, 3, {{1, 3}, {2, 3}, {3, 3}, {4, 3}}},
        {7, 9, 7, 7, {{7, 7}, {7, 8}, {7, 9}}},
        {119, 5, 125, 5, {{119, 5}, {120, 5}, {121, 5}}}, // leaves the screen
        {-2, -2, 1, 1, {{0, 0}, {1, 1}}},                 // starts off screen
        {-30000, 0, 30000, 0, {}},                        // spans it: filled below
    };
    for (const Case& c : cases) {
        Fw([&] {
            GFX_Clear();
            GFX_Line(c.x0, c.y0, c.x1, c.y1);
        });
        Pixels expected = c.pixels;
        // The table leaves this list empty; what remains of the line on the screen is row 0,
        // columns 0 to 121. Its length of 60000 does not fit a signed 16-bit integer, so the case
        // also covers the difference of the two ends.
        if (c.x0 == -30000) {
            for (int x = 0; x < 122; ++x) {
                expected.emplace_back(x, 0);
            }
        }
        EXPECT_EQ(InkedPixels(), expected) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
}

TEST_F(GfxTest, DrawingColourZeroErasesAndRectangleIsFourLines) {
    Fw([] {
        GFX_Rectangle(2, 1, 5, 3);
        GFX_SetColor(0);
        GFX_Line(2, 1, 5, 1);
    });
    // Erasing the top edge takes all of row 1, corners included. The two side pixels of row 2 and
    // the bottom row stay, and the inside was clear from the start.
    EXPECT_EQ(InkedPixels(), (Pixels{{2, 2}, {5, 2}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}));
    Fw([] {
        GFX_SetColor(-4);
        EXPECT_EQ(GFX_GetColor(), 0);
        GFX_SetColor(9);
        EXPECT_EQ(GFX_GetColor(), 1);
        GFX_SetBackColor(2);
        EXPECT_EQ(GFX_GetBackColor(), 1);
    });
}

TEST_F(GfxTest, BarWorksBandByBandWithItsFillStyle) {
    // Ink everywhere but band 0 columns 0..1: lets a clear show which bits it touched.
    Fw([] {
        GFX_SetFill(FILL_SOLID, 1);
        GFX_Bar(0, 5, 1, 12);
    });
    std::vector<uint8_t> expected(LCD_BUFFER_SIZE, 0);
    // Rows 5 to 12 cross a band border: rows 5 to 7 are bits 5 to 7 of band 0 (0xE0), rows 8 to 12
    // are bits 0 to 4 of band 1 (0x1F), which starts at byte 122.
    expected[0] = expected[1] = 0xE0;
    expected[122] = expected[123] = 0x1F;
    EXPECT_EQ(Snapshot(), expected);

    Fw([] {
        GFX_SetBackColor(1);
        GFX_Clear();
        GFX_SetFill(FILL_SOLID, 0);
        GFX_Bar(1, 12, 0, 5); // corners in either order
    });
    std::vector<uint8_t> cleared(LCD_BUFFER_SIZE, 0xFF);
    // The same rectangle cleared out of a full buffer leaves the complements. A bar that wrote
    // whole bytes would clear the rows around it too.
    cleared[0] = cleared[1] = 0x1F;
    cleared[122] = cleared[123] = 0xE0;
    EXPECT_EQ(Snapshot(), cleared);

    Fw([] {
        // An empty fill neither inks nor clears, whichever colour goes with it.
        GFX_SetFill(FILL_EMPTY, 0);
        GFX_Bar(0, 0, 121, 31);
        GFX_SetFill(FILL_EMPTY, 1);
        GFX_Bar(0, 0, 121, 31);
    });
    EXPECT_EQ(Snapshot(), cleared);
}

TEST_F(GfxTest, BarPatternIsAnchoredAtTheClampedLeftEdge) {
    Fw([] {
        GFX_SetFill(3, 1); // 88 44 22 11 ...
        GFX_Bar(-3, 0, 9, 7);
    });
    // The left edge -3 is clamped to 0 before the pattern starts, so column 0 gets the first byte,
    // 0x88; counted from -3 it would get the fourth, 0x11. The pattern repeats after eight
    // columns, and column 10 is past the bar's right edge.
    EXPECT_EQ(
        std::vector<uint8_t>(Fb(), Fb() + 11),
        (std::vector<uint8_t>{0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0}));
}

// Clamping alone would not do: both ends of the bar from 130 to 140 would move to column 121 and
// ink it. A bar that misses the screen has to be dropped.
TEST_F(GfxTest, BarIsClampedToTheScreenAndNothingWhenWhollyOutside) {
    Fw([] {
        GFX_SetFill(FILL_SOLID, 1);
        GFX_Bar(120, 30, 500, 900);
        GFX_Bar(130, 0, 140, 10);
        GFX_Bar(0, -20, 10, -1);
    });
    EXPECT_EQ(InkedPixels(), (Pixels{{120, 30}, {121, 30}, {120, 31}, {121, 31}}));
}

TEST_F(GfxTest, FillSettersClampPatternAndColour) {
    struct Case {
        int pattern, colour, wantPattern, wantColour;
    };
    const Case cases[] = {{12, 1, 11, 1}, {-3, 5, 0, 1}, {7, -1, 7, 0}, {127, 0, 11, 0}};
    for (const Case& c : cases) {
        // No clamped result can be -1, so an output that GFX_GetFill leaves unwritten fails the
        // test.
        int16_t pattern = -1, colour = -1;
        Fw([&] {
            GFX_SetFill(static_cast<int8_t>(c.pattern), static_cast<int8_t>(c.colour));
            GFX_GetFill(&pattern, &colour);
        });
        EXPECT_EQ(pattern, c.wantPattern) << c.pattern;
        EXPECT_EQ(colour, c.wantColour) << c.colour;
    }
}

// One call sets the pattern, selects FILL_USER and clamps the colour from 3 to 1. The frame buffer
// is compared after GFX_Reset, so the reset must also leave the drawing alone.
TEST_F(GfxTest, UserPatternIsSelectedAndSurvivesReset) {
    const uint8_t stripes[8] = {0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0};
    const uint8_t solid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t got[8] = {};
    int16_t pattern = 0, colour = 0;
    Fw([&] {
        GFX_SetUserPattern(stripes, 3);
        GFX_GetFill(&pattern, &colour);
        GFX_Bar(0, 0, 2, 7);
        GFX_Reset();
        GFX_GetUserPattern(got);
        GFX_SetUserPattern(solid, 1); // the next test finds the pattern as the reset left it
    });
    EXPECT_EQ(pattern, FILL_USER);
    EXPECT_EQ(colour, 1);
    EXPECT_EQ(std::vector<uint8_t>(Fb(), Fb() + 4), (std::vector<uint8_t>{0x0F, 0xF0, 0x0F, 0}));
    EXPECT_EQ(std::vector<uint8_t>(got, got + 8), std::vector<uint8_t>(stripes, stripes + 8));
}

TEST_F(GfxTest, ClearFillsTheWholeBufferAndHomesThePosition) {
    int16_t x = 0, y = 0;
    Fw([&] {
        // Moves off the origin first, so that a position of (0, 0) afterwards is the work of
        // GFX_Clear.
        GFX_MoveTo(40, 9);
        GFX_SetBackColor(1);
        GFX_Clear();
        x = GFX_GetX();
        y = GFX_GetY();
    });
    EXPECT_EQ(Snapshot(), std::vector<uint8_t>(LCD_BUFFER_SIZE, 0xFF));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    Fw([] {
        GFX_SetBackColor(0);
        GFX_Clear();
    });
    EXPECT_TRUE(InkedPixels().empty());
}

// An image is its width and height, 16 bits each with the low byte first, then one byte per column
// of each band, bit 0 at the top.
TEST_F(GfxTest, PutImageModes) {
    // A 2 x 2 image with ink on its diagonal ((0,0) and (1,1)) over a target with ink in its
    // top row ((0,0) and (1,0)).
    const std::vector<uint8_t> image{2, 0, 2, 0, 0x01, 0x02};
    struct Case {
        int mode;
        Pixels pixels;
    };
    // PUT_XOR clears (0, 0), which is inked in both; PUT_NOT copies the inverted image whatever
    // the target holds. Modes 5 and -1 draw nothing and leave the target as it was.
    const Case cases[] = {
        {PUT_COPY, {{0, 0}, {1, 1}}},
        {PUT_XOR, {{1, 0}, {1, 1}}},
        {PUT_OR, {{0, 0}, {1, 0}, {1, 1}}},
        {PUT_AND, {{0, 0}}},
        {PUT_NOT, {{1, 0}, {0, 1}}},
        {5, {{0, 0}, {1, 0}}},
        {-1, {{0, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        Fw([&] {
            GFX_Clear();
            GFX_Line(0, 0, 1, 0);
            GFX_PutImage(0, 0, reinterpret_cast<const GfxImage*>(image.data()), c.mode);
        });
        EXPECT_EQ(InkedPixels(), c.pixels) << "mode " << c.mode;
    }
}

TEST_F(GfxTest, PutImageClipsAndXorTwiceRestores) {
    // 3 x 10: two bands, bits below row 9 of the second band ignored.
    const std::vector<uint8_t> image{3, 0, 10, 0, 0xFF, 0x81, 0xFF, 0xFF, 0x02, 0xFF};
    Fw([] {
        GFX_SetFill(9, 1);
        GFX_Bar(0, 0, 121, 31);
    });
    const std::vector<uint8_t> before = Snapshot();
    Fw([&] {
        auto img = reinterpret_cast<const GfxImage*>(image.data());
        GFX_PutImage(120, 25, img, PUT_XOR); // runs off the right and bottom edges
        GFX_PutImage(-1, -3, img, PUT_XOR);  // and off the left and top
    });
    // Makes sure something was drawn; otherwise the comparison after the second round would hold
    // trivially.
    EXPECT_NE(Snapshot(), before);
    Fw([&] {
        auto img = reinterpret_cast<const GfxImage*>(image.data());
        GFX_PutImage(-1, -3, img, PUT_XOR);
        GFX_PutImage(120, 25, img, PUT_XOR);
    });
    EXPECT_EQ(Snapshot(), before);

    Fw([&] {
        GFX_Clear();
        GFX_PutImage(10, 10, reinterpret_cast<const GfxImage*>(image.data()), PUT_COPY);
    });
    // Columns 0 and 2: all 10 rows; column 1: rows 0, 7 and 9; bits below row 9 ignored.
    EXPECT_EQ(InkedPixels().size(), 10u + 3u + 10u);
    // Image column 1 holds 0x81 in band 0 (rows 0 and 7) and 0x02 in band 1 (row 9). With the
    // corner at (10, 10), row 9 shows at y = 19 and row 8 stays clear at 18.
    EXPECT_TRUE(Pixel(11, 19));
    EXPECT_FALSE(Pixel(11, 18));
    EXPECT_FALSE(Pixel(10, 20));
}

// XOR (drawn a column at a time) inks exactly the pixels OR inks on a blank screen, and flips
// them over a pattern, wherever the image lies: across each edge, at every offset within a band,
// for images of one to four bands and one 33 lines high (drawn a pixel at a time).
TEST_F(GfxTest, XorFlipsWhatOrInksWhereverTheImageLies) {
    auto Image = [](int w, int h) {
        std::vector<uint8_t> img{uint8_t(w), 0, uint8_t(h), 0};
        const int bands = (h + 7) / 8;
        for (int i = 0; i < w * bands; ++i) {
            // The 0x81 inks the first and last bit of each byte, so a wrong shift or mask at a
            // band border changes the picture. Where the height is not a multiple of 8, bit 7 of
            // the last band lies below the image and must not show.
            img.push_back(uint8_t(((0x5B * (i + 1)) ^ (i << 3)) | 0x81));
        }
        return img;
    };
    const std::vector<uint8_t> images[] = {Image(3, 6), Image(5, 10), Image(2, 17), Image(4, 32),
                                           Image(2, 33)};
    // At (-200, 0), (0, -40) and (10, 32) each of the images is wholly off the screen, and XOR has
    // to leave the pattern unchanged.
    const std::pair<int, int> places[] = {{0, 0},    {-1, -3},  {120, 25}, {7, 26},  {3, -9},
                                          {50, 5},   {119, -1}, {-4, 30},  {60, 31}, {10, 32},
                                          {-200, 0}, {0, -40},  {121, 13}};
    for (const std::vector<uint8_t>& image : images) {
        for (const auto& place : places) {
            const int x = place.first;
            const int y = place.second;
            auto img = reinterpret_cast<const GfxImage*>(image.data());
            Fw([&] {
                GFX_Clear();
                GFX_PutImage(int16_t(x), int16_t(y), img, PUT_OR);
            });
            const std::vector<uint8_t> inked = Snapshot();
            Fw([&] {
                GFX_SetFill(9, 1);
                GFX_Bar(0, 0, 121, 31);
            });
            // Taken after the bar, so the test does not depend on the bytes of fill 9, only on the
            // OR ink being flipped in them.
            std::vector<uint8_t> expected = Snapshot();
            for (size_t k = 0; k < expected.size(); ++k) {
                expected[k] ^= inked[k];
            }
            Fw([&] { GFX_PutImage(int16_t(x), int16_t(y), img, PUT_XOR); });
            EXPECT_EQ(Snapshot(), expected)
                << "image " << int(image[0]) << "x" << int(image[2]) << " at " << x << "," << y;
        }
    }
}

TEST_F(GfxTest, ImageSize) {
    int16_t a = 0, b = 0, c = 0;
    Fw([&] {
        // Both corners count: (0, 0) to (4, 8) is 5 x 9 pixels, so 4 header bytes and 5 columns of
        // 2 bands make 14. Swapped corners give the same size, and a single pixel takes 4 + 1.
        a = static_cast<int16_t>(GFX_ImageSize(0, 0, 4, 8));
        b = static_cast<int16_t>(GFX_ImageSize(4, 8, 0, 0));
        c = static_cast<int16_t>(GFX_ImageSize(3, 3, 3, 3));
    });
    EXPECT_EQ(a, 14);
    EXPECT_EQ(b, 14);
    EXPECT_EQ(c, 5);
}

TEST_F(GfxTest, CircleOfRadiusTwo) {
    Fw([] { GFX_Circle(10, 10, 2); });
    EXPECT_EQ(InkedPixels(), (Pixels{{9, 8},
                                     {10, 8},
                                     {11, 8},
                                     {8, 9},
                                     {12, 9},
                                     {8, 10},
                                     {12, 10},
                                     {8, 11},
                                     {12, 11},
                                     {9, 12},
                                     {10, 12},
                                     {11, 12}}));
    Fw([] {
        GFX_Clear();
        // Radius 0 inks the centre alone and a negative radius draws nothing. With 32767 the sum
        // 60 + 32767 exceeds a signed 16-bit coordinate, and a wrapped value could leave stray
        // ink.
        GFX_Circle(0, 0, 0);
        GFX_Circle(60, 16, -3);
        GFX_Circle(60, 16, 32767); // all off screen
    });
    EXPECT_EQ(InkedPixels(), (Pixels{{0, 0}}));
}

TEST_F(GfxTest, RelativeMovesAndLines) {
    int16_t x = 0, y = 0;
    Fw([&] {
        // The position goes to (4, 2), (4, 4) and then (0, 5); the relative move leaves no ink.
        GFX_MoveTo(2, 2);
        GFX_LineTo(4, 2);
        GFX_LineRel(0, 2);
        GFX_MoveRel(-4, 1);
        x = GFX_GetX();
        y = GFX_GetY();
    });
    EXPECT_EQ(InkedPixels(), (Pixels{{2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4}}));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 5);
}

TEST_F(GfxTest, ClearClipFillsTheClipRectangleAndMovesToItsCorner) {
    int16_t x = 1, y = 1, maxX = 0, maxY = 0;
    Fw([&] {
        GFX_MoveTo(50, 20);
        GFX_SetFill(FILL_SOLID, 1);
        // The test sets no clip rectangle, so the fill reaches the whole screen, 0 to 121 by 0 to
        // 31.
        GFX_ClearClip();
        x = GFX_GetX();
        y = GFX_GetY();
        maxX = GFX_MaxX();
        maxY = GFX_MaxY();
    });
    EXPECT_EQ(Snapshot(), std::vector<uint8_t>(LCD_BUFFER_SIZE, 0xFF));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(maxX, 121);
    EXPECT_EQ(maxY, 31);
}

} // namespace
