// The real-time kernel (interrupt 0xAD), by register blocks.
#include "support/BoardTest.h"

#include <vector>

using board::kMicrosecond;
using board::kMillisecond;

namespace {

std::vector<board::Time>* g_taken = nullptr;

void TimerHandler() {
    g_taken->push_back(board::Board::Current()->Now());
    board::Board::DefaultHandler();
}

} // namespace

class KernelTest : public BoardTest {
protected:
    uint32_t Ticks() {
        FARPTR v = B().FarAlloc(4);
        CPU_REGS r{};
        r.ax = 0x2A00;
        r.bx = FP_Seg(v);
        r.si = FP_Off(v);
        B().CallService(0xAD, r);
        const uint8_t* b = B().FarBytes(v, 4);
        uint32_t ms = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        B().FarFree(v);
        return ms;
    }
};

TEST_F(KernelTest, SleepMovesTimeByItsMillisecondsWithEventsAndInterruptsOnTheWay) {
    std::vector<board::Time> events, taken;
    g_taken = &taken;
    B().SetVector(0x12, TimerHandler);
    B().Events().At(30 * kMillisecond, "event", [&] { events.push_back(B().Now()); });
    B().Events().At(70 * kMillisecond, "timer",
                    [&] { B().Pic().Request(board::InterruptController::kTimer, 1); });
    B().Events().At(101 * kMillisecond, "after", [&] { events.push_back(B().Now()); });

    Fw([&] {
        CPU_REGS r{};
        r.bx = 100;
        B().CallService(0xAD, r);
        EXPECT_EQ(r.flags & CPU_FLAG_CF, 0);
    });
    // The sleep itself is exactly 100 ms; the software interrupt costs its usual few us.
    EXPECT_EQ(B().Now(), 100 * kMillisecond + board::Board::kServiceCost);
    EXPECT_EQ(events, (std::vector<board::Time>{30 * kMillisecond}));
    EXPECT_EQ(taken, (std::vector<board::Time>{70 * kMillisecond}));
}

// BX is a signed count: 0 or less sleeps the shortest time, 1 ms; 0x8000 is no 32.8 s sleep.
TEST_F(KernelTest, SleepTakesBxSignedAndSleepsAtLeastOneMillisecond) {
    struct Case {
        uint16_t bx;
        board::Time ms;
    };
    for (Case c : {Case{1, 1}, Case{0x7FFF, 32767}, Case{0, 1}, Case{0x8000, 1}, Case{0xFFFF, 1}}) {
        Fw([&] {
            CPU_REGS r{};
            r.bx = c.bx;
            const board::Time start = B().Now();
            B().CallService(0xAD, r);
            EXPECT_EQ(B().Now() - start, c.ms * kMillisecond + board::Board::kServiceCost)
                << std::hex << c.bx;
            EXPECT_EQ(r.flags & CPU_FLAG_CF, 0);
        });
    }
}

TEST_F(KernelTest, TicksCountWholeVirtualMillisecondsAndWrap) {
    EXPECT_EQ(Ticks(), 0u);
    B().RunUntil(1235 * kMillisecond - kMicrosecond);
    EXPECT_EQ(Ticks(), 1234u);
    B().RunUntil(1235 * kMillisecond);
    EXPECT_EQ(Ticks(), 1235u);
    B().RunUntil((int64_t{1} << 32) * kMillisecond + 7 * kMillisecond);
    EXPECT_EQ(Ticks(), 7u);
}

TEST_F(KernelTest, UnknownServiceIsNotModelled) {
    CPU_REGS r{};
    r.ax = 0x0100;
    B().CallService(0xAD, r);
    EXPECT_EQ(r.flags & CPU_FLAG_CF, CPU_FLAG_CF);
    EXPECT_EQ(B().Reported().NotModelled().size(), 1u);
}
