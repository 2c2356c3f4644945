// The LCD module at register level: the two SED1520 controllers, the composed picture and the
// backlight on timer 0. No firmware: port writes and service calls straight onto the board. Each
// test runs twice: with the bus traced (every write reaches the controller's WritePort) and
// untraced (data bytes stored by the board's doorway through the controller's sink).
#include "support/BoardTest.h"
#include "support/LcdBus.h"

#include "board/devices/LcdModule.h"
#include "board/devices/Sed1520.h"
#include "board/services/Timer0.h"
#include "sim/frontend/core/Pictures.h"

#include <string>
#include <vector>

using board::Sed1520;

class LcdTest : public BoardTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        B().Io().SetTracing(GetParam());
        left_ = B().Find<Sed1520>(board::kLeftLcdName);
        right_ = B().Find<Sed1520>(board::kRightLcdName);
        timer_ = B().Find<board::Timer0>(board::kTimer0Name);
        lcd_ = sim::FindLcd(B());
        ASSERT_TRUE(left_ && right_ && timer_ && lcd_);
        EnableLcdBus(B());
    }
    void Api(uint8_t ah, uint16_t dx, uint8_t al = 0) { CallWith(B(), 0xA2, ah, al, dx); }
    void Cmd(uint16_t port, std::vector<uint8_t> bytes) {
        for (uint8_t b : bytes) {
            B().OutByte(port, b);
        }
    }
    void Data(uint16_t port, std::vector<uint8_t> bytes) { Cmd(port, bytes); }
    void BothOn() { SwitchOnLcd(B()); }
    CPU_REGS Timer(uint8_t ah, uint16_t dx = 0, uint16_t cx = 0, uint8_t al = 0) {
        return CallWith(B(), 0xA1, ah, al, dx, cx);
    }

    Sed1520* left_ = nullptr;
    Sed1520* right_ = nullptr;
    board::Timer0* timer_ = nullptr;
    const board::LcdModule* lcd_ = nullptr;
};

TEST_P(LcdTest, DataLandsAtPageAndColumnAndTheCounterStopsAt80) {
    Cmd(kLeftCommand, {Sed1520::kSetPage + 2, 78}); // page 2, column 78
    Data(kLeftData, {0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(left_->Ram(2, 78), 0x11);
    EXPECT_EQ(left_->Ram(2, 79), 0x22);
    EXPECT_EQ(left_->Column(), 80);
    EXPECT_EQ(left_->LostWrites(), 2);
    EXPECT_EQ(left_->Ram(3, 0), 0); // no wrap into the next page
    // A page change keeps the column; the next data goes to the new page.
    Cmd(kLeftCommand, {5, Sed1520::kSetPage});
    Data(kLeftData, {0xAA});
    EXPECT_EQ(left_->Ram(0, 5), 0xAA);
    EXPECT_EQ(left_->Page(), 0);
    EXPECT_EQ(left_->Column(), 6);
    // The right controller saw none of it.
    EXPECT_EQ(right_->Ram(0, 5), 0);
}

TEST_P(LcdTest, ResetCommandHomesTheAddressesAndKeepsDisplayAndRam) {
    BothOn();
    Cmd(kLeftCommand,
        {Sed1520::kSetPage + 1, 16, Sed1520::kSetStartLine + 5, Sed1520::kStaticDriveOn});
    Data(kLeftData, {0x7E});
    Cmd(kLeftCommand, {Sed1520::kReset});
    EXPECT_EQ(left_->Page(), 3);
    EXPECT_EQ(left_->Column(), 0);
    EXPECT_EQ(left_->StartLine(), 0);
    EXPECT_TRUE(left_->DisplayOn());
    EXPECT_TRUE(left_->StaticDrive());
    EXPECT_EQ(left_->Ram(1, 0x10), 0x7E);
}

TEST_P(LcdTest, DisplayStateDecidesWhatTheGlassShows) {
    // Left column 3, page 0: bits 0 and 2 -> lines 0 and 2.
    Cmd(kLeftCommand, {Sed1520::kSetPage, 3});
    Data(kLeftData, {0x05});
    struct Case {
        const char* what;
        std::vector<uint8_t> commands;
        bool line0, line1, line2, elsewhere;
    };
    const Case cases[] = {
        {"power-on: display off", {}, false, false, false, false},
        {"display on", {Sed1520::kDisplayOn}, true, false, true, false},
        {"static drive: every pixel lit", {Sed1520::kStaticDriveOn}, true, true, true, true},
        {"power save: blank",
         {Sed1520::kDisplayOff, Sed1520::kStaticDriveOn},
         false,
         false,
         false,
         false},
        {"start line 2: line 2 on top",
         {Sed1520::kStaticDriveOff, Sed1520::kDisplayOn, Sed1520::kSetStartLine + 2},
         true,
         false,
         false,
         false},
        {"start line 1", {Sed1520::kSetStartLine + 1}, false, true, false, false},
        {"display off again",
         {Sed1520::kSetStartLine, Sed1520::kDisplayOff},
         false,
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        Cmd(kLeftCommand, c.commands);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lcd_->Pixel(3, 0), c.line0);
        EXPECT_EQ(lcd_->Pixel(3, 1), c.line1);
        EXPECT_EQ(lcd_->Pixel(3, 2), c.line2);
        EXPECT_EQ(lcd_->Pixel(4, 31), c.elsewhere);
        EXPECT_FALSE(lcd_->Pixel(61, 0)) << "the right half stays dark";
    }
    // Start line 2 shows line 0 of the RAM at the bottom of the wrap: glass line 30.
    Cmd(kLeftCommand, {Sed1520::kDisplayOn, Sed1520::kSetStartLine + 2});
    EXPECT_TRUE(lcd_->Pixel(3, 30));
}

TEST_P(LcdTest, TheTwoHalvesComposeTheGlass) {
    BothOn();
    for (uint16_t port : {kLeftCommand, kRightCommand}) {
        Cmd(port, {0xB8, 0x00});
    }
    std::vector<uint8_t> ramp(80);
    for (int c = 0; c < 80; ++c) {
        ramp[c] = c == 0 || c == 60 || c == 61 ? 0x01 : 0x00;
    }
    Data(kLeftData, ramp);
    Data(kRightData, ramp);
    Cmd(kRightCommand, {Sed1520::kSetPage + 3, 0});
    Data(kRightData, {0x80}); // right column 0, page 3, bit 7: glass (61, 31)

    std::string text = sim::LcdText(B());
    ASSERT_EQ(text.size(), 32u * 123u);
    std::string line0 = text.substr(0, 122);
    // Left 0 and 60, right 0 (glass 61) and right 60 (glass 121); controller column 61 has no
    // segment and stays invisible.
    std::string expected(122, '.');
    expected[0] = expected[60] = expected[61] = expected[121] = '#';
    EXPECT_EQ(line0, expected);
    EXPECT_EQ(text.substr(31 * 123, 123), std::string(61, '.') + "#" + std::string(60, '.') + "\n");
    // Only the right half on: the left half blank.
    Cmd(kLeftCommand, {Sed1520::kDisplayOff});
    EXPECT_EQ(sim::LcdText(B()).substr(0, 122),
              std::string(61, '.') + "#" + std::string(59, '.') + "#");
}

TEST_P(LcdTest, ReadsGoThroughTheOutputLatch) {
    Cmd(kRightCommand, {Sed1520::kSetPage + 1, 0});
    Data(kRightData, {0x10, 0x20, 0x30});
    EXPECT_EQ(B().InByte(kRightCommand), 0x60) << "status: ready, normal ADC, display off";
    Cmd(kRightCommand, {Sed1520::kDisplayOn});
    EXPECT_EQ(B().InByte(kRightCommand), 0x40);

    Cmd(kRightCommand, {0});
    B().InByte(kRightData); // dummy read
    EXPECT_EQ(B().InByte(kRightData), 0x10);
    EXPECT_EQ(B().InByte(kRightData), 0x20);

    // Read-modify-write: reads do not advance, writes do, End returns to the start.
    Cmd(kRightCommand, {1, Sed1520::kReadModifyWrite});
    B().InByte(kRightData);
    uint8_t v = B().InByte(kRightData);
    Data(kRightData, {static_cast<uint8_t>(v | 1)});
    EXPECT_EQ(right_->Column(), 2);
    Cmd(kRightCommand, {Sed1520::kEnd});
    EXPECT_EQ(right_->Column(), 1);
    EXPECT_EQ(right_->Ram(1, 1), 0x21);
}

TEST_P(LcdTest, UnimplementedCommandsAreRecordedAndNonCommandsAreFaults) {
    AllowFaults();
    Cmd(kLeftCommand, {Sed1520::kDisplayOn, Sed1520::kAdcReverse, Sed1520::kDuty32, 0x90});
    std::vector<uint8_t> missing;
    for (const Sed1520::Command& c : left_->Unimplemented()) {
        missing.push_back(c.byte);
    }
    EXPECT_EQ(missing, (std::vector<uint8_t>{0xA1, 0xA9, 0x90}));
    EXPECT_EQ(left_->Commands().size(), 4u);
    if (GetParam()) {
        EXPECT_EQ(B().Io().Writes(kLeftCommand), (std::vector<uint16_t>{0xAF, 0xA1, 0xA9, 0x90}));
    }
    ASSERT_EQ(B().Faults().size(), 1u);
    EXPECT_NE(B().Faults()[0].find("0x90"), std::string::npos);
    // Outside the two controllers' ports there is nothing.
    B().OutByte(0x604, 0);
    EXPECT_EQ(B().Faults().size(), 2u);

    // Hours of screen updates: the record keeps the latest commands and every unimplemented
    // one seen, in bounded memory.
    for (size_t i = 0; i < 3 * Sed1520::kHistory; ++i) {
        B().OutByte(kLeftCommand, static_cast<uint8_t>(0xB8 + i % 4));
    }
    B().OutByte(kLeftCommand, 0xA0);
    EXPECT_EQ(left_->Commands().size(), Sed1520::kHistory);
    EXPECT_EQ(left_->Commands().back().byte, 0xA0);
    EXPECT_EQ(left_->Commands().front().byte, 0xB8 + (2 * Sed1520::kHistory + 1) % 4);
    ASSERT_EQ(left_->Unimplemented().size(), 4u);
    EXPECT_EQ(left_->Unimplemented()[0].byte, 0xA1);
    EXPECT_EQ(left_->UnimplementedCount(), 4u);
}

TEST_P(LcdTest, BacklightDutyFollowsTimer0Counts) {
    // The counts the driver computes for levels -5, 0, 128, 255 and 300.
    struct Case {
        uint16_t on, off;
    };
    for (Case c : {Case{50, 1250}, Case{627, 623}, Case{1250, 10}}) {
        Timer(0x85, 3, c.on);
        Timer(0x8B, 1, c.off);
        Timer(0x86);
        EXPECT_DOUBLE_EQ(lcd_->Backlight(), double(c.on) / (c.on + c.off));
        EXPECT_EQ(timer_->Period(), (c.on + c.off) * 200);
    }
    Timer(0x87);
    EXPECT_EQ(lcd_->Backlight(), 0.0);
    Timer(0x86);
    EXPECT_GT(lcd_->Backlight(), 0.99);
    Api(0x82, 1u << 13, 3); // pin 13 (TMROUT0) to an input with pull-down
    EXPECT_EQ(lcd_->Backlight(), 0.0) << "TMROUT0 taken away from the timer";
    EXPECT_FALSE(timer_->Output());
}

TEST_P(LcdTest, ControllersAnswerOnlyThroughTheirChipSelect) {
    AllowFaults();
    Build(board::BoardConfig{}); // bus and chip selects off
    right_ = B().Find<Sed1520>(board::kRightLcdName);
    left_ = B().Find<Sed1520>(board::kLeftLcdName);
    Cmd(kRightCommand, {Sed1520::kDisplayOn});
    EXPECT_FALSE(right_->DisplayOn());
    EXPECT_EQ(B().Faults().size(), 1u);
    Api(kApiBus, kDataLines, kBusOn);
    Api(kApiChipSelect, kChipSelect5); // chip select 5 only: the right controller
    Cmd(kRightCommand, {Sed1520::kDisplayOn});
    Cmd(kLeftCommand, {Sed1520::kDisplayOn});
    EXPECT_TRUE(right_->DisplayOn());
    EXPECT_FALSE(left_->DisplayOn());
    EXPECT_EQ(B().Faults().size(), 2u);
    // Pin 3 as an input takes PCS5 away again.
    Api(0x82, 1u << 3, 2);
    Cmd(kRightCommand, {Sed1520::kDisplayOff});
    EXPECT_TRUE(right_->DisplayOn());
    EXPECT_EQ(B().Faults().size(), 3u);
}

TEST_P(LcdTest, Timer0OutputAlternatesInVirtualTime) {
    Timer(0x85, 3, 50);  // 10 us on
    Timer(0x8B, 1, 100); // 20 us off
    Timer(0x86);
    const board::Time start = B().ServiceCalls().back().time;
    struct Case {
        board::Time at;
        bool high;
    };
    for (Case c : {Case{0, true}, Case{9999, true}, Case{10000, false}, Case{29999, false},
                   Case{30000, true}, Case{30000 * 1000 + 5, true}}) {
        B().RunUntil(start + c.at);
        EXPECT_EQ(timer_->Output(), c.high) << "at " << c.at << " ns";
    }
}

TEST_P(LcdTest, Timer0ServiceRefusesOtherTimersAndUnknownCalls) {
    EXPECT_EQ(Timer(0x85, 3, 100, 1).flags & CPU_FLAG_CF, CPU_FLAG_CF);
    EXPECT_EQ(Timer(0x99).flags & CPU_FLAG_CF, CPU_FLAG_CF);
    EXPECT_EQ(B().Reported().NotModelled().size(), 2u);
    EXPECT_EQ(timer_->OnCount(), 0);
}

// The change count moves when the glass may look different (a changed byte of a column that a
// segment shows, the start line, the display state, the backlight's duty) and stays for the
// same picture sent again, a byte beyond column 60, an address or the same duty set again.
TEST_P(LcdTest, TheChangeCountMovesOnlyWithWhatTheGlassShows) {
    BothOn();
    Cmd(kLeftCommand, {Sed1520::kSetPage, 0});
    Data(kLeftData, {0x01, 0x02});
    uint64_t count = lcd_->Changes();
    auto moved = [&] {
        const bool m = lcd_->Changes() != count;
        count = lcd_->Changes();
        return m;
    };
    Cmd(kLeftCommand, {0});
    Data(kLeftData, {0x01, 0x02});
    EXPECT_FALSE(moved()) << "the same bytes again";
    Cmd(kLeftCommand, {0});
    Data(kLeftData, {0x7F, 0x02});
    Cmd(kLeftCommand, {0});
    Data(kLeftData, {0x01});
    EXPECT_FALSE(moved()) << "changed and changed back before the count was read";
    Cmd(kLeftCommand, {1});
    Data(kLeftData, {0x03});
    EXPECT_TRUE(moved());
    Cmd(kRightCommand, {Sed1520::kSetPage, 61});
    Data(kRightData, {0xFF});
    EXPECT_FALSE(moved()) << "column 61: no segment shows it";
    Cmd(kRightCommand, {Sed1520::kSetPage + 1, 0});
    B().OutWord(kRightData, 0x0102);
    EXPECT_TRUE(moved()) << "a word: two data bytes";
    Cmd(kLeftCommand, {Sed1520::kSetStartLine + 3});
    EXPECT_TRUE(moved());
    Cmd(kLeftCommand, {Sed1520::kSetStartLine + 3, Sed1520::kSetPage + 2, 7});
    EXPECT_FALSE(moved()) << "the same start line, addresses";
    Cmd(kRightCommand, {Sed1520::kDisplayOff});
    EXPECT_TRUE(moved());
    Timer(0x85, 3, 627);
    Timer(0x8B, 1, 623);
    Timer(0x86);
    EXPECT_TRUE(moved()) << "the backlight";
    Timer(0x85, 3, 627);
    Timer(0x8B, 1, 623);
    EXPECT_FALSE(moved()) << "the same duty";
}

// The doorway's stores keep the bus's timing: an event due amid a run of data writes runs at its
// time, after the same writes; a write at the page's end is lost as the controller loses it.
TEST_P(LcdTest, AnEventAmidDataWritesSeesTheWritesBeforeItsTime) {
    Cmd(kLeftCommand, {Sed1520::kSetPage + 1, 74});
    const board::Time start = B().Now();
    Data(kLeftData, {0x01});
    const board::Time cycle = B().Now() - start;
    EXPECT_GE(cycle, board::Board::kPortCycle);
    int column = -1;
    board::Time at = 0;
    B().Events().At(B().Now() + 2 * cycle + cycle / 2, [&] {
        column = left_->Column();
        at = B().Now();
    });
    Data(kLeftData, {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    EXPECT_EQ(column, 78) << "the third write of the run was made before the event";
    EXPECT_EQ(at, start + 3 * cycle + cycle / 2);
    EXPECT_EQ(B().Now(), start + 8 * cycle);
    EXPECT_EQ(left_->Column(), 80);
    EXPECT_EQ(left_->LostWrites(), 2);
    EXPECT_EQ(left_->Ram(1, 79), 0x06);
}

INSTANTIATE_TEST_SUITE_P(Bus, LcdTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Traced" : "Untraced";
                         });
