// The pop-up boxes, drawn into the frame buffer and compared on the glass.
#include "unit/video/DisplayTest.h"

#include "src/app/popup.h"

namespace {

class PopupTest : public DisplayTest {
protected:
    void UseSystemFont() {
        InstallSystemFont();
        font_ = Load("A:\\fntd170.fnt");
        ASSERT_NE(font_, nullptr);
        GFX_SetFont(font_);
    }
    void TearDown() override {
        GFX_FreeFont(font_);
        DisplayTest::TearDown();
    }
    GfxFont* font_ = nullptr;
};

TEST_F(PopupTest, PopupHasShadowClearedInteriorAndFrame) {
    int16_t pattern = -1, colour = -1;
    Fw([&] {
        GFX_SetFill(9, 1); // a checkerboard underneath
        GFX_Bar(0, 0, 121, 31);
        DrawPopup(28, 5, 93, 26);
        GFX_GetFill(&pattern, &colour);
    });
    EXPECT_EQ(pattern, FILL_SOLID);
    EXPECT_EQ(colour, 0);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 122; ++x) {
            bool frame = (x >= 28 && x <= 93 && (y == 5 || y == 26)) ||
                         (y >= 5 && y <= 26 && (x == 28 || x == 93));
            bool inside = x > 28 && x < 93 && y > 5 && y < 26;
            bool shadow = (x >= 94 && x <= 95 && y >= 7 && y <= 28) ||
                          (y >= 27 && y <= 28 && x >= 30 && x <= 95);
            bool checker = ((x + y) & 1) == 0;
            bool want = frame || shadow || (!inside && checker);
            ASSERT_EQ(Pixel(x, y), want) << x << "," << y;
        }
    }
    Fw([] {
        GFX_Clear();
        DrawPopup(28, 5, 93, 26);
        LCD_Update();
    });
    EXPECT_EQ(GoldenLcd(B(), "popup"), "");
}

TEST_F(PopupTest, MessageBoxIsCentredFiveLargerThanItsText) {
    UseSystemFont();
    int16_t tw = 0, fh = 0;
    Fw([&] {
        tw = GFX_TextWidth("Pause");
        fh = GFX_TextHeight();
        ShowMessageBox("Pause");
        LCD_Update();
    });
    const int x0 = 61 - tw / 2 - 5, y0 = 16 - fh / 2 - 5;
    const int x1 = 61 + tw / 2 + 5, y1 = 16 + fh / 2 + 5;
    EXPECT_TRUE(Pixel(x0, y0) && Pixel(x1, y1) && Pixel(x1 + 2, y1 + 2));
    EXPECT_FALSE(Pixel(x0 - 1, y0) || Pixel(x0 + 1, y0 + 1) || Pixel(x1 + 3, y1 + 2));
    EXPECT_EQ(GoldenLcd(B(), "message_pause"), "");
}

TEST_F(PopupTest, MessageBoxWithoutAFontIsAnEmptyBox) {
    Fw([] { ShowMessageBox("Pause"); });
    std::vector<uint8_t> withoutFont = Snapshot();
    Fw([] {
        GFX_Clear();
        DrawPopup(56, 11, 66, 21);
    });
    EXPECT_EQ(withoutFont, Snapshot());
    EXPECT_TRUE(Pixel(56, 11) && Pixel(66, 21) && Pixel(68, 23));
}

TEST_F(PopupTest, TriangleEdgesInEitherOrientation) {
    // Corners (x0, y0), (x1, y0), (x1, y1): 6 + 7 + 7 pixels, 3 shared.
    struct Case {
        int x0, y0, x1, y1;
    };
    for (const Case& c : {Case{20, 20, 25, 14}, Case{25, 14, 20, 20}, Case{2, 3, 7, 9}}) {
        Fw([&] {
            GFX_Clear();
            DrawTriangle(c.x0, c.y0, c.x1, c.y1);
        });
        EXPECT_EQ(InkedPixels().size(), 17u) << c.x0 << "," << c.y0;
        EXPECT_TRUE(Pixel(c.x0, c.y0) && Pixel(c.x1, c.y0) && Pixel(c.x1, c.y1));
        EXPECT_FALSE(Pixel(c.x0, c.y1));
    }
}

TEST_F(PopupTest, TextByExclusiveOrOverASolidBar) {
    UseSystemFont();
    Fw([] {
        GFX_SetFill(FILL_SOLID, 1);
        GFX_Bar(0, 8, 121, 15);
        GFX_OutTextXY(1, 9, "Qarvo 1.09: \xD6sterreich, f\xFCr sch\xF6ne Lieder");
        GFX_OutTextXY(1, 17,
                      "<DIR> Musik  [Gr\xFC\xDF"
                      "e] 100%");
        LCD_Update();
    });
    EXPECT_EQ(GoldenLcd(B(), "xor_text_on_bar"), "");
}

} // namespace
