// The screen object: brightness, its settings and backlight, the dimmer box in virtual time,
// the font from the program folder.
#include "unit/video/DisplayTest.h"

#include "src/app/screen.h"
#include "src/settings/settings.h"

#include "board/devices/LcdModule.h"

#include <memory>

namespace {

class ScreenTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        settings_ = std::make_unique<SettingsFile>();
        settings = settings_.get();
    }
    void TearDown() override {
        Fw([&] { screen_.reset(); });
        settings_.reset();
        settings = nullptr;
        screen = nullptr;
        DisplayTest::TearDown();
    }
    void Construct() {
        Fw([&] { screen_ = std::make_unique<Screen>(); });
        screen = screen_.get();
    }
    void Init(const char* folder = "A:\\") {
        Fw([&] { screen_->Init(folder); });
    }
    // The on-count of timer 0 last programmed.
    int LastOnCount() const {
        const auto& calls = board_->ServiceCalls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->number == 0xA1 && it->in.ax == 0x8500) {
                return it->in.cx;
            }
        }
        return -1;
    }
    int Stored() const { return settings->GetInt("SETTINGS", "BRIGHTNESS", -999); }

    std::unique_ptr<SettingsFile> settings_;
    std::unique_ptr<Screen> screen_;
};

TEST_F(ScreenTest, StoredBrightnessIsAppliedAndStoredBack) {
    // Each replaced Screen closes a display that was never opened: LCD_Close writes to the
    // controllers while the bus and their chip selects are still off, which the board reports.
    AllowFaults();
    struct Case {
        int stored; // -999: no key
        int brightness, onCount;
    };
    const Case cases[] = {{-999, 100, 1250}, {150, 0, 50}, {-3, 0, 50},
                          {50, 50, 627},     {5, 5, 58},   {101, 0, 50}};
    for (const Case& c : cases) {
        settings_ = std::make_unique<SettingsFile>();
        settings = settings_.get();
        if (c.stored != -999) {
            settings->SetInt("SETTINGS", "BRIGHTNESS", static_cast<int16_t>(c.stored));
        }
        Construct();
        EXPECT_EQ(screen_->Brightness(), c.brightness) << c.stored;
        EXPECT_EQ(LastOnCount(), c.onCount) << c.stored;
        EXPECT_EQ(Stored(), c.brightness) << c.stored;
    }
}

TEST_F(ScreenTest, InitLoadsTheFontFromTheFolderAndReappliesTheBrightness) {
    InstallSystemFont();
    settings->SetInt("SETTINGS", "BRIGHTNESS", 30);
    Construct();
    Init();
    EXPECT_NE(Out().find("initializing SED1520 LCD...\nloading A:\\fntd170.fnt... 224 chars, 32 "
                         "offset, "),
              std::string::npos)
        << Out();
    EXPECT_EQ(screen_->TextHeight(), 6);
    EXPECT_GT(screen_->TextWidth("Qarvo"), 10);
    EXPECT_EQ(LastOnCount(), 76 * 1250 / 255); // 30 % is level 76, after LCD_Init's 255
    EXPECT_EQ(Screen::Width(), 122);
    EXPECT_EQ(Screen::Height(), 32);
    // Nothing was changed with the box requested: the dimmer is not due.
    Fw([&] { screen_->ShowDimmer(); });
    EXPECT_TRUE(InkedPixels().empty());
}

TEST_F(ScreenTest, WithoutItsFontTheScreenMeasuresZero) {
    const std::string longFolder = "A:\\" + std::string(120, 'D') + "\\";
    for (const std::string& folder : {std::string("A:\\"), longFolder}) {
        Construct();
        Init(folder.c_str());
        EXPECT_EQ(screen_->TextHeight(), 0) << folder;
        EXPECT_EQ(screen_->TextWidth("Pause"), 0) << folder;
    }
    EXPECT_NE(Out().find("font path too long: " + longFolder + "\n"), std::string::npos);
}

TEST_F(ScreenTest, StepsWrapFromAHundredToZero) {
    Construct();
    struct Case {
        int from;
        uint8_t (Screen::*step)();
        int to;
    };
    const Case cases[] = {
        {7, &Screen::StepBrightnessUp, 10},    {10, &Screen::StepBrightnessUp, 15},
        {100, &Screen::StepBrightnessUp, 0},   {0, &Screen::StepBrightnessUp, 5},
        {15, &Screen::StepBrightnessDown, 10}, {0, &Screen::StepBrightnessDown, 0},
        {7, &Screen::StepBrightnessDown, 4}};
    for (const Case& c : cases) {
        int got = -1;
        Fw([&] {
            screen_->SetBrightness(static_cast<int16_t>(c.from), false);
            got = (screen_.get()->*c.step)();
        });
        EXPECT_EQ(got, c.to) << c.from;
        EXPECT_EQ(screen_->Brightness(), c.to) << c.from;
        EXPECT_EQ(Stored(), c.to) << c.from;
    }
    int up = -1, down = -1, far = -1;
    Fw([&] {
        screen_->SetBrightness(80, false);
        up = screen_->BrightnessUp(30);
        screen_->SetBrightness(5, false);
        down = screen_->BrightnessDown(10);
        screen_->SetBrightness(100, false);
        far = screen_->BrightnessUp(32767);
    });
    EXPECT_EQ(up, 0);
    EXPECT_EQ(down, 0);
    EXPECT_EQ(far, 0);
}

TEST_F(ScreenTest, DimmerBoxAtFiftyFivePercent) {
    InstallSystemFont();
    Construct();
    Init();
    Fw([&] { screen_->SetBrightness(55, true); }); // draws the box and sends the screen
    EXPECT_EQ(GoldenLcd(B(), "dimmer_55"), "");
    // The bar runs from x = 31 to x = 63 inside its outline.
    EXPECT_TRUE(Pixel(31, 12) && Pixel(63, 12));
    EXPECT_FALSE(Pixel(64, 12));
}

TEST_F(ScreenTest, DimmerBarEnds) {
    InstallSystemFont();
    Construct();
    Init();
    struct Case {
        int from, to, lastColumn, onCount;
    };
    for (const Case& c : {Case{100, 0, 31, 50}, Case{0, 5, 33, 58}}) {
        Fw([&] {
            screen_->SetBrightness(static_cast<int16_t>(c.from), false);
            GFX_Clear();
            screen_->StepBrightnessUp();
        });
        EXPECT_EQ(screen_->Brightness(), c.to);
        EXPECT_EQ(LastOnCount(), c.onCount);
        for (int y = 9; y <= 14; ++y) {
            EXPECT_TRUE(Pixel(c.lastColumn, y)) << c.to;
            EXPECT_FALSE(Pixel(c.lastColumn + 1, y)) << c.to;
        }
    }
    // At 0 the box reads "Dimmer: 0%": the same text drawn again by exclusive-or over it
    // leaves the interior below the bar blank.
    Fw([&] {
        GFX_Clear();
        screen_->SetBrightness(0, true);
        GFX_OutTextXY(31, 17, "Dimmer: 0%");
    });
    for (int y = 16; y <= 25; ++y) {
        for (int x = 29; x <= 92; ++x) {
            ASSERT_FALSE(Pixel(x, y)) << x << "," << y;
        }
    }
}

TEST_F(ScreenTest, DimmerShowsForTwoSecondsOfTheCalendarClock) {
    InstallSystemFont();
    Construct();
    Init();
    // The change falls 0.2 s into a calendar second (the box drawn after it takes a little).
    const board::Time change =
        (B().Now() / board::kSecond + 1) * board::kSecond + 200 * board::kMillisecond;
    Fw([&] {
        B().RunUntil(change);
        screen_->StepBrightnessDown();
    });
    struct Case {
        board::Time after;
        bool shown;
    };
    const Case cases[] = {{0, true},
                          {board::kSecond, true},
                          {2 * board::kSecond, true},
                          {2 * board::kSecond + 790 * board::kMillisecond, true},
                          {2 * board::kSecond + 810 * board::kMillisecond, false},
                          {3 * board::kSecond, false}};
    for (const Case& c : cases) {
        Fw([&] {
            B().RunUntil(change + c.after);
            GFX_Clear();
            screen_->ShowDimmer();
        });
        EXPECT_EQ(!InkedPixels().empty(), c.shown) << board::ToSeconds(c.after) << " s";
    }
}

TEST_F(ScreenTest, DestructorClosesTheDisplay) {
    Construct();
    Init();
    Fw([&] { screen_.reset(); });
    EXPECT_NE(Out().find("LCD-Display closed.\n"), std::string::npos);
    const auto* lcd = B().Find<board::LcdModule>(board::kLcdModuleName);
    ASSERT_NE(lcd, nullptr);
    EXPECT_FALSE(lcd->Left().DisplayOn());
    EXPECT_TRUE(lcd->Right().StaticDrive());
    EXPECT_EQ(lcd->Backlight(), 0.0);
}

} // namespace
