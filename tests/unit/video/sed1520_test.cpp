// The SED1520 driver against the two controller models and timer 0.
#include "DisplayTest.h"

#include "board/devices/LcdModule.h"
#include "src/platform/cost.h"
#include "src/platform/services.h"

#include <algorithm>
#include <tuple>

namespace {

class LcdDriverTest : public DisplayTest {
protected:
    const board::Sed1520& Left() { return FindLcd().Left(); }
    const board::Sed1520& Right() { return FindLcd().Right(); }
    const board::LcdModule& FindLcd() {
        auto* lcd = B().Find<board::LcdModule>(board::kLcdModuleName);
        EXPECT_NE(lcd, nullptr);
        return *lcd;
    }
    // Command writes to 0x500 and 0x600 in bus order, as (port, byte).
    std::vector<std::pair<uint16_t, uint16_t>> CommandWrites() {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (const board::PortAccess& a : B().Io().Trace()) {
            if (a.write && (a.port == LCD_LEFT_COMMAND || a.port == LCD_RIGHT_COMMAND)) {
                out.emplace_back(a.port, a.value);
            }
        }
        return out;
    }
};

TEST_F(LcdDriverTest, InitStartsBothControllersRightFirstAndSendsABlankBuffer) {
    // SetUp opened the display once; open it again over a dirty buffer and a fresh trace.
    Fw([] {
        GFX_Bar(0, 0, 121, 31);
        LCD_Update();
    });
    B().Io().ClearTrace();
    Fw([] { LCD_Init(); });
    EXPECT_EQ(Snapshot(), std::vector<uint8_t>(LCD_BUFFER_SIZE, 0));
    const std::vector<std::pair<uint16_t, uint16_t>> start{
        {0x500, 0xE2}, {0x600, 0xE2}, {0x500, 0xA4}, {0x600, 0xA4}, {0x500, 0xAF}, {0x600, 0xAF}};
    auto writes = CommandWrites();
    ASSERT_GE(writes.size(), start.size());
    EXPECT_EQ(decltype(writes)(writes.begin(), writes.begin() + 6), start);
    for (const board::Sed1520* c : {&Left(), &Right()}) {
        EXPECT_TRUE(c->DisplayOn());
        EXPECT_FALSE(c->StaticDrive());
        EXPECT_TRUE(c->Unimplemented().empty());
        for (int page = 0; page < 4; ++page) {
            for (int col = 0; col < 61; ++col) {
                ASSERT_EQ(c->Ram(page, col), 0) << c->Name() << " " << page << "," << col;
            }
        }
    }
    EXPECT_EQ(Out(), "initializing SED1520 LCD...\n");
}

TEST_F(LcdDriverTest, UpdateSendsEachHalfToItsController) {
    Fw([] {
        GFX_PutPixel(61, 0, 1);
        LCD_Update();
    });
    const std::vector<uint16_t> right = B().Io().Writes(LCD_RIGHT_DATA);
    const std::vector<uint16_t> left = B().Io().Writes(LCD_LEFT_DATA);
    ASSERT_EQ(right.size(), 244u);
    ASSERT_EQ(left.size(), 244u);
    EXPECT_EQ(right[0], 0x01);
    EXPECT_EQ(std::count(right.begin(), right.end(), 0), 243);
    EXPECT_EQ(std::count(left.begin(), left.end(), 0), 244);
    EXPECT_EQ(B().Io().Trace().size(), 504u);
    // Each page: column 0 and the page to the left controller, then to the right one.
    EXPECT_EQ(B().Io().Writes(LCD_LEFT_COMMAND),
              (std::vector<uint16_t>{0x00, 0xB8, 0x00, 0xB9, 0x00, 0xBA, 0x00, 0xBB}));
    EXPECT_EQ(B().Io().Writes(LCD_RIGHT_COMMAND), B().Io().Writes(LCD_LEFT_COMMAND));

    // The glass shows exactly what the buffer holds, across the seam and in every band.
    Fw([] {
        GFX_Clear();
        GFX_Line(55, 0, 66, 31);
        GFX_PutPixel(121, 31, 1);
        LCD_Update();
    });
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 122; ++x) {
            ASSERT_EQ(FindLcd().Pixel(x, y), Pixel(x, y)) << x << "," << y;
        }
    }
}

TEST_F(LcdDriverTest, CloseLeavesTheControllersInPowerSaveAndTheBacklightOff) {
    B().ServiceCalls(); // (recorded from the start)
    size_t before = B().ServiceCalls().size();
    Fw([] { LCD_Close(); });
    auto writes = CommandWrites();
    EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, uint16_t>>{
                          {0x500, 0xA5}, {0x600, 0xA5}, {0x500, 0xAE}, {0x600, 0xAE}}));
    for (const board::Sed1520* c : {&Left(), &Right()}) {
        EXPECT_FALSE(c->DisplayOn());
        EXPECT_TRUE(c->StaticDrive());
    }
    EXPECT_EQ(FindLcd().Backlight(), 0.0);
    // Timer 0 stopped, then the pins released: 13 pull-down, 2 and 3 pull-up.
    std::vector<std::pair<uint8_t, uint16_t>> calls; // (interrupt, AX)
    std::vector<uint16_t> pins;
    for (size_t i = before; i < B().ServiceCalls().size(); ++i) {
        const board::ServiceCall& c = B().ServiceCalls()[i];
        calls.emplace_back(c.number, c.in.ax);
        if (c.number == 0xA2) {
            pins.push_back(c.in.dx);
        }
    }
    EXPECT_EQ(calls, (std::vector<std::pair<uint8_t, uint16_t>>{
                         {0xA1, 0x8700}, {0xA2, 0x8203}, {0xA2, 0x8202}, {0xA2, 0x8202}}));
    EXPECT_EQ(pins, (std::vector<uint16_t>{1u << 13, 1u << 2, 1u << 3}));
}

// Closing takes TMROUT0 out of its timer function (a plain input); the next LCD_Init gives it
// back through the hardware API's timer-pin service, so the backlight lights again. Without
// that service call the pin stays an input and the backlight dark.
TEST_F(LcdDriverTest, BacklightLightsAfterCloseAndInitThroughTheTimerPinService) {
    Fw([] {
        LCD_Close();
        LCD_Init();
        LCD_SetBacklight(255);
    });
    EXPECT_GT(FindLcd().Backlight(), 0.9);

    Fw([] {
        LCD_Close();
        HAL_EnableBus();
        HAL_EnableChipSelect(5);
        HAL_EnableChipSelect(6);
        LCD_SetBacklight(255);
    });
    EXPECT_EQ(FindLcd().Backlight(), 0.0);
    Fw([] { HAL_SetInterruptPins(3); });
    EXPECT_GT(FindLcd().Backlight(), 0.9);
}

TEST_F(LcdDriverTest, BacklightCountsForClampedLevels) {
    struct Case {
        int level;
        uint16_t on, off;
    };
    const Case cases[] = {{-5, 50, 1250},  {0, 50, 1250},   {128, 627, 623},
                          {255, 1250, 10}, {300, 1250, 10}, {12, 58, 1192}};
    for (const Case& c : cases) {
        size_t before = B().ServiceCalls().size();
        Fw([&] { LCD_SetBacklight(static_cast<int16_t>(c.level)); });
        const auto& calls = B().ServiceCalls();
        ASSERT_EQ(calls.size() - before, 3u) << c.level;
        const board::ServiceCall& on = calls[before];
        const board::ServiceCall& off = calls[before + 1];
        const board::ServiceCall& start = calls[before + 2];
        EXPECT_EQ(on.number, 0xA1);
        EXPECT_EQ(on.in.ax, 0x8500);
        EXPECT_EQ(on.in.dx, 3);
        EXPECT_EQ(on.in.cx, c.on) << c.level;
        EXPECT_EQ(off.in.ax, 0x8B00);
        EXPECT_EQ(off.in.dx, 1);
        EXPECT_EQ(off.in.cx, c.off) << c.level;
        EXPECT_EQ(start.in.ax, 0x8600);
        EXPECT_DOUBLE_EQ(FindLcd().Backlight(), double(c.on) / (c.on + c.off));
    }
}

TEST_F(LcdDriverTest, InitSetsUpBusChipSelectsAndFullBacklightFirst) {
    std::vector<std::tuple<uint8_t, uint16_t, uint16_t>> calls; // (interrupt, AX, DX)
    for (const board::ServiceCall& c : B().ServiceCalls()) {
        calls.emplace_back(c.number, c.in.ax, c.in.dx);
    }
    EXPECT_EQ(calls, (std::vector<std::tuple<uint8_t, uint16_t, uint16_t>>{{0xA2, 0x8001, 0x00FF},
                                                                           {0xA2, 0x8300, 0x0020},
                                                                           {0xA2, 0x8300, 0x0040},
                                                                           {0xA2, 0x8500, 0x0003},
                                                                           {0xA1, 0x8500, 3},
                                                                           {0xA1, 0x8B00, 1},
                                                                           {0xA1, 0x8600, 0}}));
    EXPECT_EQ(B().ServiceCalls()[4].in.cx, 1250);
}

} // namespace

// A refresh costs the processor its pages' and bytes' work and a doorway call per write, and the
// bus a cycle per write (the LCD's chip selects have no wait states): to the nanosecond.
TEST_F(LcdDriverTest, UpdateCostsItsWorkAndABusCyclePerWrite) {
    const board::Time before = B().Now();
    Fw([] { LCD_Update(); });
    const size_t writes = B().Io().Trace().size();
    EXPECT_EQ(writes, 4u * (4 + LCD_WIDTH));
    const board::Time work =
        (LCD_BANDS * (COST_LCD_PAGE + LCD_WIDTH * COST_LCD_BYTE) + writes * COST_PORT_CALL) *
        board::Board::kClock;
    EXPECT_EQ(B().Now() - before,
              work + static_cast<board::Time>(writes) * board::Board::kPortCycle);
    // The first write waits for the first page's work and its own call.
    EXPECT_EQ(B().Io().Trace().front().time - before,
              (COST_LCD_PAGE + LCD_WIDTH * COST_LCD_BYTE + COST_PORT_CALL) * board::Board::kClock);
}
