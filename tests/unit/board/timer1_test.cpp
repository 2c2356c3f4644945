// Timer 1 at register level: its count in virtual time, maximum counts, modes and interrupt.
#include "support/BoardTest.h"

#include "board/peripherals/Timer1.h"

#include <vector>

using board::kMicrosecond;
using board::kMillisecond;
using board::Time;
using board::Timer1;

namespace {

std::vector<Time>* g_times = nullptr;

void LogTime() {
    g_times->push_back(board::Board::Current()->Now());
    board::Board::DefaultHandler();
}

} // namespace

class Timer1Test : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        g_times = &times_;
        CPU_SetVector(0x12, LogTime);
        timer_ = B().Find<Timer1>(board::kTimer1Name);
        ASSERT_NE(timer_, nullptr);
    }
    // Programs the timer as the infrared capture does: stop, max count, count, then the mode;
    // returns the time the mode word was written.
    Time Start(uint16_t maxA, uint16_t mode, uint16_t maxB = 0) {
        B().OutWord(Timer1::kModePort, Timer1::kInh);
        B().OutWord(Timer1::kMaxAPort, maxA);
        B().OutWord(Timer1::kMaxBPort, maxB);
        B().OutWord(Timer1::kCountPort, 0);
        Time t = B().Now();
        B().OutWord(Timer1::kModePort, mode);
        return t;
    }
    uint16_t Count() { return B().InWord(Timer1::kCountPort); }
    uint16_t Mode() { return B().InWord(Timer1::kModePort); }

    std::vector<Time> times_;
    Timer1* timer_ = nullptr;
};

TEST_F(Timer1Test, CountsFivePerMicrosecondAndInterruptsEvery13_1072Milliseconds) {
    Fw([&] {
        const Time t0 = Start(0, Timer1::kEn | Timer1::kInh | Timer1::kInt | Timer1::kCont);
        B().RunUntil(t0 + 1000 * kMicrosecond);
        EXPECT_EQ(Count(), 5000);
        B().RunUntil(t0 + 40 * kMillisecond);
        ASSERT_EQ(times_.size(), 3u);
        EXPECT_EQ(times_[0], t0 + 13107200);
        EXPECT_EQ(times_[1] - times_[0], 13107200);
        EXPECT_EQ(times_[2] - times_[1], 13107200);
        EXPECT_NE(Mode() & Timer1::kMc, 0);
    });
    EXPECT_EQ(timer_->MaxCounts(), 3u);
}

TEST_F(Timer1Test, SingleRunStopsAtMaximumCountAndInhibitGuardsTheEnableBit) {
    Fw([&] {
        const Time t0 = Start(100, Timer1::kEn | Timer1::kInh |
                                       Timer1::kInt); // interrupt, not continuous: 20 us once
        B().RunUntil(t0 + 19 * kMicrosecond);
        EXPECT_EQ(Count(), 95);
        B().RunUntil(t0 + 100 * kMicrosecond);
        EXPECT_EQ(Count(), 0);
        EXPECT_EQ(Mode() & (Timer1::kEn | Timer1::kMc), Timer1::kMc);
        // Without INH the enable bit stays as it is: the timer stays stopped.
        B().OutWord(Timer1::kModePort, Timer1::kEn | Timer1::kInt | Timer1::kCont);
        B().Advance(10 * kMicrosecond);
        EXPECT_EQ(Count(), 0);
        // Writing the count while running restarts from that value.
        B().OutWord(Timer1::kModePort, Timer1::kEn | Timer1::kInh | Timer1::kCont);
        const Time written = B().Now();
        B().OutWord(Timer1::kCountPort, 90);
        B().RunUntil(written + 1 * kMicrosecond);
        EXPECT_EQ(Count(), 95);
    });
    ASSERT_EQ(times_.size(), 1u);
    EXPECT_EQ(times_[0] % 200, 0) << "maximum counts fall on the clock's grid";
}

TEST_F(Timer1Test, AlternateModeSwitchesBetweenBothMaximumCounts) {
    Fw([&] {
        const Time t0 =
            Start(10, Timer1::kEn | Timer1::kInh | Timer1::kInt | Timer1::kAlt | Timer1::kCont,
                  20); // A = 2 us, B = 4 us
        B().RunUntil(t0 + 1 * kMicrosecond);
        EXPECT_EQ(Mode() & Timer1::kRiu, 0);
        B().RunUntil(t0 + 3 * kMicrosecond);
        EXPECT_NE(Mode() & Timer1::kRiu, 0);
        B().RunUntil(t0 + 12 * kMicrosecond);
        ASSERT_EQ(times_.size(), 4u);
        EXPECT_EQ(times_[0] - t0, 2 * kMicrosecond);
        EXPECT_EQ(times_[1] - t0, 6 * kMicrosecond);
        EXPECT_EQ(times_[2] - t0, 8 * kMicrosecond);
        EXPECT_EQ(times_[3] - t0, 12 * kMicrosecond);

        // Alternation switched off while B is in use: A alone is the maximum from then on.
        B().RunUntil(t0 + 15 * kMicrosecond);
        ASSERT_NE(Mode() & Timer1::kRiu, 0);
        B().OutWord(Timer1::kModePort, Timer1::kEn | Timer1::kInh | Timer1::kInt | Timer1::kCont);
        EXPECT_EQ(Mode() & Timer1::kRiu, 0);
        B().RunUntil(t0 + 18 * kMicrosecond);
        ASSERT_EQ(times_.size(), 7u);
        EXPECT_EQ(times_[5] - t0, 16 * kMicrosecond); // the count of 5 goes on to A = 10
        EXPECT_EQ(times_[6] - t0, 18 * kMicrosecond);
    });
}

TEST_F(Timer1Test, CountAboveTheMaximumRunsThroughTheWrapFirst) {
    Fw([&] {
        Start(0, Timer1::kInh);
        B().OutWord(Timer1::kMaxAPort, 10);
        B().OutWord(Timer1::kCountPort, 65530);
        const Time t0 = B().Now();
        B().OutWord(Timer1::kModePort, Timer1::kEn | Timer1::kInh | Timer1::kInt | Timer1::kCont);
        B().RunUntil(t0 + 5 * kMicrosecond);
        EXPECT_EQ(times_.size(), 1u);
        EXPECT_EQ(times_.empty() ? 0 : times_[0] - t0, (6 + 10) * 200);
    });
}

TEST_F(Timer1Test, ExternalClockIsAFault) {
    AllowFaults();
    Fw([&] { Start(0, Timer1::kEn | Timer1::kInh | Timer1::kExt | Timer1::kCont); });
    ASSERT_EQ(B().Faults().size(), 1u);
    EXPECT_FALSE(timer_->Running());
}

// With its interrupt off nobody waits for a maximum count: the timer schedules nothing, and the
// count, MC, the register in use and the end of a single cycle come from virtual time when read.
TEST_F(Timer1Test, WithoutInterruptNothingIsScheduledAndReadsAreExact) {
    Fw([&] {
        // Alternating A = 10, B = 30: a cycle of 40 counts (8 us).
        const Time t0 = Start(10, 0xC003, 30);
        EXPECT_TRUE(B().Events().Empty());
        B().RunUntil(t0 + 1000 * kMicrosecond + 2400); // 125 cycles, then 12 counts
        EXPECT_TRUE(B().Events().Empty());
        EXPECT_EQ(Count(), 2); // 10 on A, then 2 on B
        EXPECT_EQ(Mode() & (Timer1::kRiu | Timer1::kMc), Timer1::kRiu | Timer1::kMc);
        EXPECT_EQ(timer_->MaxCounts(), 251u);
        // A single cycle without interrupt stops when it ends, seen when read.
        const Time t1 = Start(100, 0xC000);
        B().RunUntil(t1 + 25 * kMicrosecond);
        EXPECT_TRUE(B().Events().Empty());
        EXPECT_FALSE(timer_->Running());
        EXPECT_EQ(Count(), 0);
        EXPECT_TRUE(times_.empty());
    });
}
