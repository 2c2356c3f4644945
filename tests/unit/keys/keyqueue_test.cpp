// The key event queue on the board: its ring, its waiting pop, and pushes from the timer-1
// interrupt handler interleaved with the main task's pops and pushes.
#include "support/BoardTest.h"

#include "src/lib/keys/keyqueue.h"
#include "src/platform/cpu.h"

#include <cstring>
#include <deque>
#include <random>
#include <vector>

using board::kMillisecond;

namespace {

constexpr uint8_t kTimer1Vector = 0x12;
constexpr uint16_t kTimer1Count = 0xFF58;
constexpr uint16_t kTimer1MaxA = 0xFF5A;
constexpr uint16_t kTimer1Mode = 0xFF5E;
constexpr uint16_t kTimerRun = 0xE001;  // EN with INH, INT, continuous
constexpr uint16_t kTimerStop = 0x4000; // INH alone: EN cleared

// What timer 1 does at each of its interrupts: the maximum count for the period that follows
// (in 0.2 us counts, 0 for 65536) and the code the remote control's handler pushes then (0 for
// none: no frame ended).
struct Tick {
    uint16_t nextMax;
    int16_t code;
};

std::deque<Tick>* g_ticks = nullptr;
std::deque<int16_t>* g_model = nullptr; // what the queue must hold, when a test keeps a model
CPU_HANDLER g_previous = nullptr;
int g_interrupts = 0;
int g_unmasked = 0; // pushes from the handler that returned with interrupts enabled
bool g_done = false;

// The remote control's handler, as its receive path works: at a timer-1 interrupt a code may be
// pushed; then it chains to the handler it replaced, which sends the end-of-interrupt.
void RemoteHandler() {
    ++g_interrupts;
    if (g_ticks->empty()) {
        CPU_OutWord(kTimer1Mode, kTimerStop);
        g_done = true;
    } else {
        Tick tick = g_ticks->front();
        g_ticks->pop_front();
        CPU_OutWord(kTimer1MaxA, tick.nextMax);
        if (tick.code > 0) {
            keyQueue.Push(tick.code);
            // A push inside the handler must leave interrupts masked, not enable them.
            if (board::Board::Current()->InterruptsEnabled()) {
                ++g_unmasked;
            }
            if (g_model != nullptr && g_model->size() < KEY_QUEUE_SIZE) {
                g_model->push_back(tick.code);
            }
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
        g_ticks = &ticks_;
        g_model = nullptr;
        g_interrupts = 0;
        g_unmasked = 0;
        g_done = false;
    }
    void TearDown() override {
        g_ticks = nullptr;
        g_model = nullptr;
        BoardTest::TearDown();
    }
    // Firmware: takes over the timer-1 vector and starts the timer with its first period.
    static void StartTimer(uint16_t firstMax) {
        g_previous = CPU_GetVector(kTimer1Vector);
        CPU_SetVector(kTimer1Vector, RemoteHandler);
        CPU_OutWord(kTimer1Count, 0);
        CPU_OutWord(kTimer1MaxA, firstMax);
        CPU_OutWord(kTimer1Mode, kTimerRun);
    }

    std::deque<Tick> ticks_;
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
    // Full periods of 65536 counts (13.1072 ms); the third interrupt, at 39.32 ms, pushes.
    ticks_ = {{0, 0}, {0, 0}, {0, VK_PLAY}};
    int16_t code = 0;
    board::Time returned = 0;
    Fw([&] {
        StartTimer(0);
        code = keyQueue.Pop();
        returned = B().Now();
        CPU_OutWord(kTimer1Mode, kTimerStop);
    });
    EXPECT_EQ(code, VK_PLAY);
    EXPECT_EQ(g_interrupts, 3);
    EXPECT_EQ(B().Pic().InService(), 0u); // the chained handler sent the end-of-interrupt
    // Sleeps at 0, 10, 20 and 30 ms; the push at 39.3 ms is seen after the fourth.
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

// Timer 1 interrupts at pseudo-random times and the handler pushes while the main task pops and
// pushes in a loop with pauses of varied length between its operations, so that interrupts arrive
// before and after every step the main task takes (the board takes them at doorway calls, so
// also at the moment a push or pop unmasks), with the queue empty, full and in between. Whatever
// the order, the codes must come out as a plain FIFO of 16 would give them, and the main task's
// operations must leave interrupts enabled as they found them.
TEST_F(KeyQueueTest, InterruptPushesInterleavedWithMainTaskOperationsLoseNothing) {
    std::mt19937 random(20261222);
    std::deque<int16_t> model;
    g_model = &model;

    // Codes above the table name their producer and sequence: 1000+ from the handler,
    // 5000+ from the main task. Bursts of fifty interrupts, some dense enough to fill the queue,
    // between quiet stretches of full periods in which it runs empty.
    const int kPushes = 3000;
    for (int i = 0; i < kPushes; ++i) {
        if (i % 50 == 0) {
            for (unsigned quiet = random() % 3; quiet > 0; --quiet) {
                ticks_.push_back({0, 0});
            }
        }
        unsigned us = 1 + random() % (i % 100 < 50 ? 40 : 400);
        ticks_.push_back({uint16_t(5 * us), int16_t(1000 + i)});
    }
    const size_t kTicks = ticks_.size();

    int popped = 0;
    int mainPushes = 0;
    int mismatches = 0;
    int sawFull = 0;
    Fw([&] {
        StartTimer(5 * 100);
        std::mt19937 steps(7);
        int16_t next = 5000;
        while (!g_done || keyQueue.Count() > 0) {
            CPU_Spin(steps() % 200); // busy elsewhere for up to 220 us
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
                if (keyQueue.Count() == 0 && g_done) {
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
            if (!B().InterruptsEnabled()) {
                ++mismatches;
            }
            sawFull += keyQueue.Count() == KEY_QUEUE_SIZE;
            if (keyQueue.Count() != int16_t(model.size())) {
                ++mismatches;
            }
        }
    });
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(g_unmasked, 0);
    EXPECT_EQ(size_t(g_interrupts), kTicks + 1);
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(keyQueue.Count(), 0);
    EXPECT_GT(sawFull, 0);   // codes were dropped at the limit, and that was checked too
    EXPECT_GT(popped, 1500); // most codes went through
    EXPECT_GT(mainPushes, 500);
    EXPECT_GT(B().ServiceCalls().size(), 50u); // and pops waited on an empty queue
}
