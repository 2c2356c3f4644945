// The firmware's service wrappers on the board: the registers they load and what they hand back.
#include "support/BoardTest.h"
#include "support/ServiceCalls.h"
#include "support/TempFolder.h"

#include "src/platform/services.h"

#include <string>
#include <vector>

using board::kMillisecond;

namespace {

std::vector<uint32_t>* g_ticks = nullptr;

void TicksInHandler() {
    uint32_t ms = 0;
    RTOS_GetTicks(&ms);
    g_ticks->push_back(ms);
    board::Board::DefaultHandler();
}

} // namespace

class ServicesTest : public BoardTest {
protected:
    void SetUp() override {
        config_.drives['A'] = folder_.Path();
        Build(config_);
    }
    TempFolder folder_;
    board::BoardConfig config_;
};

TEST_F(ServicesTest, SleepLetsTimeAndInterruptsPass) {
    std::vector<uint32_t> ticks;
    g_ticks = &ticks;
    CPU_SetVector(0x12, TicksInHandler);
    B().Events().At(40 * kMillisecond, "timer",
                    [&] { B().Pic().Request(board::InterruptController::kTimer, 1); });
    Fw([] { RTOS_Sleep(100); });
    EXPECT_EQ(B().Now(), 100 * kMillisecond + board::Board::kServiceCost);
    EXPECT_EQ(ticks, (std::vector<uint32_t>{40}));
    auto sleeps = CallsTo(B(), 0xAD, 0x00);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0].in.bx, 100);
}

TEST_F(ServicesTest, TicksFromAnInterruptHandlerAllocateNothingOnAnyBoard) {
    std::vector<uint32_t> ticks;
    g_ticks = &ticks;
    for (int run = 0; run < 2; ++run) { // a second board: the far variable is still valid
        Build(config_);
        CPU_SetVector(0x12, TicksInHandler);
        B().Events().At(1500 * kMillisecond, "timer",
                        [&] { B().Pic().Request(board::InterruptController::kTimer, 1); });
        uint32_t heap = B().Ram().HeapInUse();
        uint32_t before = 99, after = 0;
        Fw([&] {
            RTOS_GetTicks(&before);
            RTOS_Sleep(2000);
            RTOS_GetTicks(&after);
        });
        EXPECT_EQ(B().Ram().HeapInUse(), heap);
        EXPECT_EQ(before, 0u);
        EXPECT_EQ(after, 2000u);
        EXPECT_TRUE(B().Faults().empty());
    }
    EXPECT_EQ(ticks, (std::vector<uint32_t>{1500, 1500}));
}

TEST_F(ServicesTest, IdentityVersionsAndFeatures) {
    config_.chipId = 0xBEEF;
    config_.biosVersion = 0x0112;
    config_.loaderVersion = 0x0301;
    config_.featuresAx = 0x0003;
    config_.featuresBx = 0x0400;
    config_.featuresDx = 0x8027;
    Build(config_);
    uint16_t ax = 0, bx = 0, dx = 0;
    Fw([&] {
        EXPECT_EQ(BIOS_ChipId(), 0xBEEF);
        EXPECT_EQ(BIOS_Version(), 0x0112);
        EXPECT_EQ(BIOS_BootstrapVersion(), 0x0301);
        BIOS_Features(&ax, &bx, &dx);
        BIOS_Service11(2);
    });
    EXPECT_EQ(ax, 0x0003);
    EXPECT_EQ(bx, 0x0400);
    EXPECT_EQ(dx, 0x8027);
    auto notices = CallsTo(B(), 0xA0, 0x11);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].in.ax, 0x1102);
}

TEST_F(ServicesTest, ChipIniReadGoesThroughFarMemoryAndIsBounded) {
    folder_.Write("CHIP.INI", "[STDIO]\nSTDOUT= TELNET \nLONG=" + std::string(200, 'v') + "\n");
    char value[80];
    char longValue[80];
    char missing[80] = "garbage";
    char tiny[4];
    uint32_t heap = B().Ram().HeapInUse();
    Fw([&] {
        BIOS_ReadChipIni("stdio", "stdout", value, sizeof value);
        BIOS_ReadChipIni("STDIO", "LONG", longValue, sizeof longValue);
        BIOS_ReadChipIni("STDIO", "NONE", missing, sizeof missing);
        BIOS_ReadChipIni("STDIO", "STDOUT", tiny, sizeof tiny);
    });
    EXPECT_STREQ(value, " TELNET ");
    EXPECT_EQ(std::string(longValue), std::string(79, 'v'));
    EXPECT_STREQ(missing, "");
    EXPECT_STREQ(tiny, " TE");
    EXPECT_EQ(B().Ram().HeapInUse(), heap);

    auto reads = CallsTo(B(), 0xA0, 0x24);
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[0].in.cx, 80);
    EXPECT_EQ(reads[3].in.cx, 4);
}

// The read takes nothing from the far heap: it works with none left, and a section and key
// too long for its block read as absent without a call.
TEST_F(ServicesTest, ChipIniReadNeedsNoFarHeap) {
    folder_.Write("CHIP.INI", "[STDIO]\nSTDOUT=TELNET\nLONG=" + std::string(300, 'v') + "\n");
    config_.ramBytes = 0;
    Build(config_);
    char value[80] = "garbage";
    char longValue[400];
    char absent[8] = "garbage";
    Fw([&] {
        BIOS_ReadChipIni("STDIO", "STDOUT", value, sizeof value);
        BIOS_ReadChipIni("STDIO", "LONG", longValue, sizeof longValue);
        BIOS_ReadChipIni(std::string(200, 's').c_str(), std::string(60, 'k').c_str(), absent,
                         sizeof absent);
    });
    EXPECT_STREQ(value, "TELNET");
    // What the block holds after "STDIO" and "LONG": 256 - 11 bytes with the terminator.
    EXPECT_EQ(std::string(longValue), std::string(244, 'v'));
    EXPECT_STREQ(absent, "");
    EXPECT_EQ(CallsTo(B(), 0xA0, 0x24).size(), 2u);
}

// The pin, bus and timer-0 services are modelled with their devices; here only the registers
// the wrappers load matter.
TEST_F(ServicesTest, HardwareApiRegisters) {
    AllowFaults(); // a service not yet on the board answers with a fault
    Fw([] {
        HAL_EnableBus();
        HAL_SetPinMode(13, HAL_PIN_OUTPUT_LOW);
        HAL_EnableChipSelect(6);
        HAL_SetInterruptPins(3);
        TMR0_SetOnCount(1200);
        TMR0_SetOffCount(34);
        TMR0_Start();
        TMR0_Stop();
    });
    struct Expected {
        uint8_t number;
        uint16_t ax, cx, dx;
    } expected[] = {
        {0xA2, 0x8001, 0, 0x00FF}, {0xA2, 0x8205, 0, 0x2000}, {0xA2, 0x8300, 0, 0x0040},
        {0xA2, 0x8500, 0, 0x0003}, {0xA1, 0x8500, 1200, 3},   {0xA1, 0x8B00, 34, 1},
        {0xA1, 0x8600, 0, 0},      {0xA1, 0x8700, 0, 0},
    };
    const auto& calls = B().ServiceCalls();
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].number, expected[i].number) << i;
        EXPECT_EQ(calls[i].in.ax, expected[i].ax) << i;
        EXPECT_EQ(calls[i].in.cx, expected[i].cx) << i;
        EXPECT_EQ(calls[i].in.dx, expected[i].dx) << i;
    }
    for (const std::string& f : B().Faults()) {
        EXPECT_NE(f.find("no such service"), std::string::npos) << f;
    }
}
