// The firmware's own work in virtual time: kept as a debt, paid before the next doorway call, and
// at once when it reaches a quantum.
#include "support/BoardTest.h"

#include "src/platform/cost.h"
#include "src/platform/cpu.h"
#include "src/platform/services.h"

#include <vector>

using board::Board;
using board::kMicrosecond;
using board::kMillisecond;
using board::Time;

namespace {

std::vector<Time>* g_taken = nullptr;

void StampingHandler() {
    g_taken->push_back(Board::Current()->Now());
    CPU_CallHandler(Board::DefaultHandler);
}

constexpr Time kCall = COST_PORT_CALL * Board::kClock;

} // namespace

class WorkTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        g_taken = &taken_;
    }
    std::vector<Time> taken_;
};

// Work moves no time by itself; the next access starts once it is paid, the doorway's call
// included, and each kind of doorway call pays it first.
TEST_F(WorkTest, AnAccessAfterWorkIsStampedThatManyClocksLater) {
    Fw([&] {
        CPU_Work(1234);
        EXPECT_EQ(B().Now(), 0);
        EXPECT_EQ(B().Debt(), 1234 * Board::kClock);
        CPU_OutWord(0xFF2C, 0x0007);
    });
    ASSERT_FALSE(B().Io().Trace().empty());
    EXPECT_EQ(B().Io().Trace().back().time, 1234 * Board::kClock + kCall);
    EXPECT_EQ(B().Now(), 1234 * Board::kClock + kCall + Board::kPortCycle);

    struct Case {
        const char* call;
        void (*run)();
        Time cost; // what the call itself adds
    };
    const Case cases[] = {
        {"clock read", [] { CPU_Time(); }, Board::kClockReadCost},
        {"busy-wait", [] { CPU_Spin(10); }, 10 * Board::kSpinIteration},
        {"masking", [] { CPU_RestoreInterrupts(CPU_DisableInterrupts()); }, 0},
        {"kernel sleep", [] { RTOS_Sleep(1); }, kMillisecond + Board::kServiceCost},
    };
    for (const Case& c : cases) {
        const Time before = B().Now();
        Fw([&] {
            CPU_Work(500);
            c.run();
        });
        EXPECT_EQ(B().Now() - before, 500 * Board::kClock + c.cost) << c.call;
        EXPECT_EQ(B().Debt(), 0) << c.call;
    }
}

// A long computation without a doorway call takes an interrupt that comes due on the way at most
// a quantum late, and masked it waits for the unmasking.
TEST_F(WorkTest, ALongComputationTakesADueInterruptWithinAQuantum) {
    CPU_SetVector(0x0A, StampingHandler);
    const Time due = 2 * kMillisecond + 300 * kMicrosecond;
    B().Events().At(due, "DMA 0 done",
                    [&] { B().Pic().Request(board::InterruptController::kDma0); });
    Fw([] {
        for (int i = 0; i < 10000; ++i) {
            CPU_Work(3); // 1.5 ms in all, no doorway call
        }
        for (int i = 0; i < 20000; ++i) {
            CPU_Work(3);
        }
    });
    ASSERT_EQ(taken_.size(), 1u);
    EXPECT_GE(taken_[0], due);
    EXPECT_LE(taken_[0], due + Board::kWorkQuantum);
    // The work's time in full, and the handler's end of interrupt within it.
    EXPECT_GE(B().Now(), 30000 * 3 * Board::kClock);
    EXPECT_LE(B().Now(), 30000 * 3 * Board::kClock + Board::kPortCycle);

    taken_.clear();
    const Time start = B().Now();
    B().Events().At(start + kMillisecond, "DMA 0 done",
                    [&] { B().Pic().Request(board::InterruptController::kDma0); });
    Fw([&] {
        const uint16_t flags = CPU_DisableInterrupts();
        for (int i = 0; i < 100000; ++i) {
            CPU_Work(2); // 10 ms masked
        }
        EXPECT_TRUE(taken_.empty());
        CPU_RestoreInterrupts(flags);
    });
    ASSERT_EQ(taken_.size(), 1u);
    EXPECT_EQ(taken_[0], start + 10 * kMillisecond);
}
