// The text half of gfxlcd: font files loaded through the file system, measured and drawn.
#include "DisplayTest.h"

#include "src/platform/console.h"
#include "src/platform/cost.h"

#include <cstring>
#include <functional>

namespace {

// Every column of these three glyphs holds some ink; the cost test at the end relies on that when
// it charges each column as inked.
const GlyphRows kA = {".###.", "#...#", "#####", "#...#", "#...#", "....."};
const GlyphRows kB = {"#####.", "#....#", "#####.", "#....#", "#####.", "......"};
const GlyphRows kC = {"#", "#", "#", "#", "#", "#"};

// Loads fonts from files in the program folder. Tests pass a loaded font through Keep, which notes
// it in loaded_ for TearDown to free.
class TextTest : public DisplayTest {
protected:
    // Glyphs for 'A', 'B', 'C', 5, 6 and 1 pixels wide, 6 high.
    GfxFont* LoadAbc() {
        WriteFile("ABC.FNT", FontFile('A', {kA, kB, kC}));
        GfxFont* font = Load("A:\\ABC.FNT");
        EXPECT_NE(font, nullptr);
        GFX_SetFont(font);
        return font;
    }
    GfxFont* LoadSystemFont() {
        InstallSystemFont();
        GfxFont* font = Load("A:\\fntd170.fnt");
        EXPECT_NE(font, nullptr);
        GFX_SetFont(font);
        return font;
    }
    void TearDown() override {
        for (GfxFont* f : loaded_) {
            GFX_FreeFont(f);
        }
        DisplayTest::TearDown();
    }
    GfxFont* Keep(GfxFont* f) {
        loaded_.push_back(f);
        return f;
    }
    // Whether the glyph's ink is on the screen with its top-left corner at (x, y).
    static bool Shows(const GlyphRows& g, int x, int y) {
        for (size_t j = 0; j < g.size(); ++j) {
            for (size_t i = 0; i < g[j].size(); ++i) {
                // Clear pixels are compared as well as ink. Pixel does no range check, so the
                // whole glyph has to lie on the screen.
                if (Pixel(x + int(i), y + int(j)) != (g[j][i] == '#')) {
                    return false;
                }
            }
        }
        return true;
    }
    std::vector<GfxFont*> loaded_;
};

TEST_F(TextTest, LoadingPrintsPathAndCountsOnOneLine) {
    GfxFont* font = Keep(LoadAbc());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(Out(), "loading A:\\ABC.FNT... 3 chars, 65 offset, 24 bytes\n");
    EXPECT_EQ(font->glyphCount, 3);
    EXPECT_EQ(font->firstCode, 'A');
    // Each record has 4 header bytes and here one byte per column: 9 + 10 + 5 = 24, the file
    // without its first two bytes.
    EXPECT_EQ(font->dataSize, 24);
    EXPECT_EQ(GFX_GetFont(), font);
    EXPECT_EQ(GFX_TextHeight(), 6);
}

// A glyph adds its width and one column of gap: AB is 5 + 1 + 6 + 1 = 13, CCC is 3 * 2 = 6. Codes
// without a glyph add neither, be they just below the first code like '@' or above the last like
// 0xF6, which is negative where char is signed.
TEST_F(TextTest, WidthCountsGlyphsAndTheirGapsOnly) {
    Keep(LoadAbc());
    const std::pair<const char*, int> cases[] = {{"AB", 13},   {"", 0},    {"\n\t @", 0},
                                                 {"A\nB", 13}, {"CCC", 6}, {"\xF6", 0}};
    for (const auto& c : cases) {
        int16_t got = -1;
        Fw([&] { got = GFX_TextWidth(c.first); });
        EXPECT_EQ(got, c.second) << c.first;
    }
}

TEST_F(TextTest, OutTextAdvancesAndOutTextXYRestoresThePosition) {
    Keep(LoadAbc());
    int16_t x = 0, y = 0;
    Fw([&] {
        GFX_MoveTo(10, 4);
        GFX_OutText("A\nB");
        x = GFX_GetX();
        y = GFX_GetY();
    });
    // 10 + 13: the newline takes no width and does not move down, so B stands at 10 + 5 + 1 = 16
    // in the same rows as A.
    EXPECT_EQ(x, 23);
    EXPECT_EQ(y, 4);
    EXPECT_TRUE(Shows(kA, 10, 4));
    EXPECT_TRUE(Shows(kB, 16, 4));

    Fw([&] {
        GFX_Clear();
        // GFX_Clear homes the position, so the move has to come after it.
        GFX_MoveTo(10, 4);
        GFX_OutTextXY(118, 26, "BA"); // runs off the right edge: cut
        x = GFX_GetX();
        y = GFX_GetY();
    });
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 4);
    EXPECT_TRUE(Pixel(118, 26));
    // Cut to four columns, the rows of B hold 4 + 1 + 4 + 1 + 4 = 14 inked pixels; the A would
    // start at column 125, wholly off the screen.
    EXPECT_EQ(InkedPixels().size(), 14u); // columns 118..121 of the B

    Fw([&] {
        GFX_Clear();
        GFX_MoveTo(10, 4);
        GFX_OutText("\n @");
        x = GFX_GetX();
    });
    EXPECT_EQ(x, 10);
    EXPECT_TRUE(InkedPixels().empty());
}

// Text flips the pixels under its ink: on a solid bar the glyph shows clear, and drawing it again
// at the same place restores the bar.
TEST_F(TextTest, TextOnASolidBarShowsInverted) {
    Keep(LoadAbc());
    Fw([] {
        GFX_SetFill(FILL_SOLID, 1);
        GFX_Bar(0, 0, 121, 7);
        GFX_OutTextXY(3, 1, "A");
    });
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 122; ++x) {
            bool glyph = x >= 3 && x < 8 && y >= 1 && y < 7 && kA[y - 1][x - 3] == '#';
            ASSERT_EQ(Pixel(x, y), !glyph) << x << "," << y;
        }
    }
    Fw([] { GFX_OutTextXY(3, 1, "A"); });
    EXPECT_EQ(std::vector<uint8_t>(Fb(), Fb() + 122), std::vector<uint8_t>(122, 0xFF));
}

TEST_F(TextTest, WithoutAFontTextMeasuresZeroAndDrawsNothing) {
    int16_t height = -1, width = -1;
    int count = 0;
    Fw([&] {
        height = GFX_TextHeight();
        width = GFX_TextWidth("AB");
        // The result is the length of the formatted text, 8 for 12345-xy, even though nothing is
        // drawn without a font.
        count = GFX_Printf("%d-%s", 12345, "xy");
    });
    EXPECT_EQ(height, 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(count, 8);
    EXPECT_TRUE(InkedPixels().empty());
}

TEST_F(TextTest, AFontWithNoGlyphsLoads) {
    // The file is nothing but its two-byte head: no glyphs, first code 32. Height and width have
    // to be 0 although a font is set.
    WriteFile("EMPTY.FNT", {0, 32});
    GfxFont* font = Keep(Load("A:\\EMPTY.FNT"));
    ASSERT_NE(font, nullptr);
    GFX_SetFont(font);
    EXPECT_EQ(font->dataSize, 0);
    EXPECT_EQ(Out(), "loading A:\\EMPTY.FNT... 0 chars, 32 offset, 0 bytes\n");
    int16_t height = -1, width = -1;
    Fw([&] {
        height = GFX_TextHeight();
        width = GFX_TextWidth(" AB");
        GFX_OutText(" AB");
    });
    EXPECT_EQ(height, 0);
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(InkedPixels().empty());
}

TEST_F(TextTest, GlyphRecordsRunningPastTheDataAreCut) {
    std::vector<uint8_t> whole = FontFile('A', {kA, kB, kC});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int glyphs;
    };
    // The whole file is 2 + 9 + 10 + 5 = 26 bytes. Without its last byte the record of C lacks its
    // only column, so A and B remain; headerCut ends two bytes into C's four-byte header, with the
    // same result.
    std::vector<uint8_t> lastCut(whole.begin(), whole.end() - 1);
    std::vector<uint8_t> moreClaimed = whole;
    moreClaimed[0] = 200;
    std::vector<uint8_t> hugeFirst = whole;
    // 65535 columns of 8192 bands are claimed against 24 bytes of data. No glyph is kept, although
    // the bytes of B and C are intact: where a record starts follows from the sizes of those
    // before it.
    hugeFirst[2] = hugeFirst[3] = hugeFirst[4] = hugeFirst[5] = 0xFF; // 65535 x 65535
    std::vector<uint8_t> headerCut(whole.begin(), whole.begin() + 2 + 9 + 10 + 2);
    const Case cases[] = {{"last record one byte short", lastCut, 2},
                          {"more glyphs claimed than stored", moreClaimed, 3},
                          {"first record claims 512 MiB", hugeFirst, 0},
                          {"a record header cut in two", headerCut, 2}};
    for (const Case& c : cases) {
        WriteFile("CUT.FNT", c.bytes);
        GfxFont* font = Keep(Load("A:\\CUT.FNT"));
        ASSERT_NE(font, nullptr) << c.what;
        EXPECT_EQ(font->glyphCount, c.glyphs) << c.what;
        // The size still covers the bytes after the last glyph kept: it is the file length less
        // the two head bytes.
        EXPECT_EQ(font->dataSize, c.bytes.size() - 2) << c.what;
        EXPECT_NE(Out().find("font data ends after " + std::to_string(c.glyphs) + " chars.\n"),
                  std::string::npos)
            << c.what;
        GFX_SetFont(font);
        Fw([] { GFX_OutTextXY(0, 0, "ABCDEFGH"); }); // only the glyphs kept are drawn
        GFX_SetFont(nullptr);
    }
}

TEST_F(TextTest, AFileTooLargeForOneBlockIsRefused) {
    // One glyph of w x 1 pixels: the file is w + 6 bytes; one block holds at most 65535 bytes,
    // of which the record's header part takes 1030.
    auto file = [](size_t length) {
        size_t w = length - 6;
        std::vector<uint8_t> bytes{1, 32, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                                   1, 0};
        bytes.resize(length, 0x01);
        return bytes;
    };
    WriteFile("BIG.FNT", file(65535 - 1030));
    GfxFont* font = Keep(Load("A:\\BIG.FNT"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->glyphCount, 1);
    EXPECT_EQ(font->dataSize, 65535 - 1030 - 2);

    // The file before, 64505 bytes, fills the block exactly with the 1030 on top; one byte more
    // goes over 65535.
    WriteFile("HUGE.FNT", file(65535 - 1030 + 1));
    EXPECT_EQ(Load("A:\\HUGE.FNT"), nullptr);
    EXPECT_NE(Out().find("loading A:\\HUGE.FNT... out of memory.\n"), std::string::npos);
}

TEST_F(TextTest, AMissingFileGivesTheSystemMessage) {
    EXPECT_EQ(Load("A:\\NONE.FNT"), nullptr);
    EXPECT_EQ(Out(), "loading A:\\NONE.FNT... ");
    std::string expected;
    // Prints the error message a second time, so that Err() holds two copies and its halves can be
    // compared. This way the test does not fix the wording of the system message.
    Fw([] { CON_PrintError(""); });
    EXPECT_FALSE(Err().empty());
    // The same message twice: the loader's, then ours.
    EXPECT_EQ(Err().substr(0, Err().size() / 2), Err().substr(Err().size() / 2));
}

TEST_F(TextTest, PrintfFormatsAndDrawsAtThePosition) {
    Keep(LoadSystemFont());
    struct Case {
        const char* expected;
        std::function<int()> print;
    };
    // A lone percent sign at the end of the format prints itself. In %-03d the minus overrides the
    // zero, so 7 is padded with blanks to three places.
    const Case cases[] = {
        {"Volume: 75%", [] { return GFX_Printf("Volume: %i%", 75); }},
        {"Dimmer: 100%", [] { return GFX_Printf("Dimmer: %d%%", 100); }},
        {"7   \xF6", [] { return GFX_Printf("%-03d %s", 7, "\xF6"); }},
        {"0042 [ab]", [] { return GFX_Printf("%04d [%s]", 42, "ab"); }},
        {"50%%", [] { return GFX_Printf("50%%%%"); }},
    };
    for (const Case& c : cases) {
        int count = 0;
        int16_t x = 0;
        Fw([&] {
            GFX_Clear();
            GFX_MoveTo(3, 2);
            GFX_OutText(c.expected);
        });
        // GFX_OutText of the expected string serves as the reference, so the cases need no stored
        // picture of the system font.
        std::vector<uint8_t> want = Snapshot();
        Fw([&] {
            GFX_Clear();
            GFX_MoveTo(3, 2);
            count = c.print();
            x = GFX_GetX();
        });
        EXPECT_EQ(count, int(strlen(c.expected))) << c.expected;
        EXPECT_EQ(Snapshot(), want) << c.expected;
        EXPECT_EQ(x, 3 + GFX_TextWidth(c.expected)) << c.expected;
    }
}

// 1023 characters are the most that pass. 1020 + 4 reaches 1024, and so does 1023 plus the lone
// percent sign at the end of the last format; both stop the firmware.
TEST_F(TextTest, PrintfOfAThousandAndTwentyFourCharactersFailsItsAssertion) {
    int count = 0;
    EXPECT_EQ(Fw([&] { count = GFX_Printf("%1023d", 1); }), board::StopReason::kReturned);
    EXPECT_EQ(count, 1023);
    EXPECT_EQ(Fw([] { GFX_Printf("%1020d%s", 1, "abcd"); }), board::StopReason::kAborted);
    EXPECT_EQ(Err(),
              "Assertion failed: ret < sizeof(buf), file src\\lib\\video\\gfxlcd, line 929\n");
    EXPECT_EQ(Fw([] { GFX_Printf("%1023d%", 1); }), board::StopReason::kAborted);
}

} // namespace

// Text costs the processor its characters, the glyphs' images, their columns and bands, and
// the inked columns; a formatted line the formatter's call and characters besides. Drawing
// touches no port, so the whole cost is the work's.
TEST_F(TextTest, DrawingTextCostsItsCharactersColumnsAndInk) {
    Keep(LoadAbc());
    const uint32_t image = COST_IMAGE_CALL;
    // A glyph 6 rows high drawn from row 0 stays within one band, hence a single COST_COLUMN_BAND
    // per column.
    const uint32_t column = COST_COLUMN + COST_COLUMN_BAND + COST_INKED_COLUMN; // all inked
    struct Case {
        const char* what;
        std::function<void()> draw;
        uint32_t clocks;
    };
    // '@' and '7' have no glyph in this font: each costs a character but no image and no columns.
    // ABC has 5 + 6 + 1 = 12 columns; A7B is three formatted characters with 5 + 6 = 11.
    const Case cases[] = {
        {"ABC@", [] { GFX_OutTextXY(0, 0, "ABC@"); }, 4 * COST_GLYPH + 3 * image + 12 * column},
        {"A%dB of 7", [] { GFX_Printf("A%dB", 7); },
         COST_PRINTF_CALL + 3 * COST_PRINTF_CHAR + 3 * COST_GLYPH + 2 * image + 11 * column},
    };
    for (const Case& c : cases) {
        const board::Time before = B().Now();
        Fw([&] { c.draw(); });
        EXPECT_EQ(B().Now() - before, c.clocks * board::Board::kClock) << c.what;
    }
}
