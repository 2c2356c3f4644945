// The key event queue on the board: its ring, its waiting pop, and pushes from the timer-1
// interrupt handler interleaved with the main task's pops and pushes.
#include "support/BoardTest.h"

#include "src/app/keyqueue.h"
#include "src/platform/cpu.h"

#include <cstring>
#include <deque>
#include <random>
#include <vector>

using board::InterruptController;
using board::kMicrosecond;
using board::kMillisecond;

namespace {

constexpr uint8_t kTimer1Vector = 0x12;

// What the remote control's handler does: push a code, then chain to the handler it replaced,
// which sends the end-of-interrupt.
std::deque<int16_t>* g_isrCodes = nullptr; // codes the handler pushes, in turn
std::deque<int16_t>* g_model = nullptr;    // what the queue must hold
CPU_HANDLER g_previous = nullptr;
int g_interrupts = 0;

void RemoteHandler() {
    ++g_interrupts;
    if (g_isrCodes != nullptr && !g_isrCodes->empty()) {
        int16_t code = g_isrCodes->front();
        g_isrCodes->pop_front();
        keyQueue.Push(code);
        if (g_model != nullptr && g_model->size() < KEY_QUEUE_SIZE) {
            g_model->push_back(code);
        }
    }
    CPU_CallHandler(g_previous);
}

} // namespace

class KeyQueueTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        std::memset(&keyQueue, 0, sizeof keyQueue);
        g_isrCodes = &isrCodes_;
        g_model = nullptr;
        g_interrupts = 0;
    }
    void TearDown() override {
        g_isrCodes = nullptr;
        g_model = nullptr;
        BoardTest::TearDown();
    }
    void InstallHandler() {
        g_previous = CPU_GetVector(kTimer1Vector);
        CPU_SetVector(kTimer1Vector, RemoteHandler);
    }
    // A timer-1 overflow interrupt at virtual time t.
    void TimerInterruptAt(board::Time t) {
        B().Events().At(t, "timer 1 overflow",
                        [this] { B().Pic().Request(InterruptController::kTimer, 1); });
    }

    std::deque<int16_t> isrCodes_;
};

TEST_F(KeyQueueTest, KeepsTheFirstSixteenInOrderAndRefusesNonPositiveCodes) {
    Fw([] {
        keyQueue.Push(0);
        keyQueue.Push(-3);
        EXPECT_EQ(keyQueue.Count(), 0);
        for (int16_t code = 1; code <= 17; ++code) {
            keyQueue.Push(code);
        }
        EXPECT_EQ(keyQueue.Count(), 16);
        for (int16_t code = 1; code <= 16; ++code) {
            EXPECT_EQ(keyQueue.Pop(), code);
        }
        EXPECT_EQ(keyQueue.Count(), 0);
        EXPECT_EQ(keyQueue.head, 0); // wrapped back after sixteen

        // A code above the table passes; the consumers report it.
        keyQueue.Push(VK_COUNT + 1);
        keyQueue.Push(VK_POWER);
        EXPECT_EQ(keyQueue.Pop(), VK_COUNT + 1);
        EXPECT_EQ(keyQueue.Pop(), VK_POWER);
    });
    // Nothing waited: no kernel sleep.
    EXPECT_TRUE(B().ServiceCalls().empty());
}

TEST_F(KeyQueueTest, PopOnAnEmptyQueueWaitsInTenMillisecondSleepsForTheHandler) {
    InstallHandler();
    isrCodes_ = {VK_PLAY};
    TimerInterruptAt(35 * kMillisecond);
    int16_t code = 0;
    board::Time returned = 0;
    Fw([&] {
        code = keyQueue.Pop();
        returned = B().Now();
    });
    EXPECT_EQ(code, VK_PLAY);
    EXPECT_EQ(g_interrupts, 1);
    EXPECT_EQ(B().Pic().InService(), 0u); // the chained handler sent the end-of-interrupt
    // Sleeps at 0, 10, 20 and 30 ms; the push at 35 ms is seen after the fourth.
    std::vector<board::Time> sleeps;
    for (const board::ServiceCall& call : B().ServiceCalls()) {
        ASSERT_EQ(call.number, 0xAD);
        EXPECT_EQ(call.in.ax, 0x0000);
        EXPECT_EQ(call.in.bx, 10);
        sleeps.push_back(call.time / kMillisecond);
    }
    EXPECT_EQ(sleeps, (std::vector<board::Time>{0, 10, 20, 30}));
    EXPECT_GE(returned, 40 * kMillisecond);
    EXPECT_LT(returned, 41 * kMillisecond);
}

// The handler pushes at pseudo-random times while the main task pops and pushes in a loop with
// pauses of varied length between its operations, so that interrupts arrive before, after and
// during every step the main task takes, with the queue empty, full and in between. Whatever
// the order, the codes must come out as a plain FIFO of 16 would give them.
TEST_F(KeyQueueTest, InterruptPushesInterleavedWithMainTaskOperationsLoseNothing) {
    InstallHandler();
    std::mt19937 random(20261222);
    std::deque<int16_t> model;
    g_model = &model;

    // Codes above the table name their producer and sequence: 1000+ from the handler,
    // 5000+ from the main task.
    const int kInterrupts = 3000;
    board::Time t = 0;
    for (int i = 0; i < kInterrupts; ++i) {
        // Bursts of fifty, some dense enough to fill the queue, between quiet stretches in
        // which it runs empty.
        if (i % 50 == 0) {
            t += kMillisecond * board::Time(5 + random() % 25);
        } else {
            t += kMicrosecond * board::Time(1 + random() % (i % 100 < 50 ? 40 : 400));
        }
        TimerInterruptAt(t);
        isrCodes_.push_back(int16_t(1000 + i % 4000));
    }
    const board::Time end = t;

    int popped = 0;
    int mainPushes = 0;
    int mismatches = 0;
    int sawFull = 0;
    Fw([&] {
        std::mt19937 steps(7);
        int16_t next = 5000;
        while (B().Now() <= end || keyQueue.Count() > 0) {
            B().Advance(kMicrosecond * board::Time(steps() % 220)); // the task busy elsewhere
            switch (steps() % 4) {
            case 0: { // the application chains a key
                keyQueue.Push(next);
                if (model.size() < KEY_QUEUE_SIZE) {
                    model.push_back(next);
                }
                ++next;
                ++mainPushes;
                break;
            }
            default: // take a code, waiting for one when the queue is empty
                if (keyQueue.Count() == 0 && B().Now() > end) {
                    break;
                }
                int16_t code = keyQueue.Pop();
                if (model.empty() || model.front() != code) {
                    ++mismatches;
                } else {
                    model.pop_front();
                }
                ++popped;
                break;
            }
            sawFull += keyQueue.Count() == KEY_QUEUE_SIZE;
            if (keyQueue.Count() != int16_t(model.size())) {
                ++mismatches;
            }
        }
    });
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(g_interrupts, kInterrupts);
    EXPECT_TRUE(isrCodes_.empty());
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(keyQueue.Count(), 0);
    EXPECT_GT(sawFull, 0);   // codes were dropped at the limit, and that was checked too
    EXPECT_GT(popped, 2000); // most codes went through
    EXPECT_GT(mainPushes, 500);
    EXPECT_GT(B().ServiceCalls().size(), 50u); // and pops waited on an empty queue
}
