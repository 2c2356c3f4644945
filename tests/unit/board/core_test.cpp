// The board's core: event order, time, the interrupt controller and interrupt delivery.
#include "support/BoardTest.h"

#include "src/platform/cost.h"
#include "src/platform/cpu.h"
#include "src/platform/heap.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using board::kMicrosecond;
using board::kMillisecond;

namespace {

std::vector<std::string>* g_log = nullptr;

void CountingHandler() {
    g_log->push_back("handler");
}
void ChainingHandler() {
    g_log->push_back("chain");
    CPU_CallHandler(board::Board::DefaultHandler);
}

} // namespace

class CoreTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        g_log = &log_;
    }
    std::vector<std::string> log_;
};

TEST_F(CoreTest, EventsRunInTimeOrderAndSameTimeEventsInScheduleOrder) {
    std::vector<int> order;
    B().Events().At(30, "c", [&] { order.push_back(3); });
    B().Events().At(10, "a", [&] { order.push_back(1); });
    B().Events().At(10, "b", [&] { order.push_back(2); });
    auto cancelled = B().Events().At(20, "x", [&] { order.push_back(99); });
    B().Events().Cancel(cancelled);
    B().RunUntil(25);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(B().Now(), 25);
    B().RunUntil(30);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A moved event keeps its handle and counts as scheduled anew among same-time events; a handle
// of an event that ran or was cancelled stays dead when its slot is reused.
TEST_F(CoreTest, RescheduledEventsMoveAndOldHandlesStayDead) {
    std::vector<int> order;
    auto& events = B().Events();
    board::Scheduler::EventId moved = events.At(5, [&] { order.push_back(1); });
    events.At(10, [&] { order.push_back(2); });
    const board::Scheduler::EventId first = moved;
    events.Reschedule(&moved, 10, [&] { order.push_back(3); });
    EXPECT_EQ(moved, first);
    board::Scheduler::EventId gone = events.At(7, [&] { order.push_back(99); });
    events.Cancel(gone);
    board::Scheduler::EventId reused = events.At(8, [&] { order.push_back(4); });
    events.Cancel(gone); // the slot's new event is untouched
    events.Reschedule(&gone, 9, [&] { order.push_back(5); });
    EXPECT_NE(gone, reused);
    B().RunUntil(20);
    EXPECT_EQ(order, (std::vector<int>{4, 5, 2, 3}));
    EXPECT_TRUE(events.Empty());
    events.Cancel(reused); // ran already: ignored
}

// The board's access is one bus cycle; the firmware's, through the doorway, costs the
// processor the wrapper's clocks before it.
TEST_F(CoreTest, PortAccessCostsOneBusCycleAndTheDoorwaysCall) {
    B().InWord(0xFF2C);
    EXPECT_EQ(B().Now(), board::Board::kPortCycle);
    Fw([] { CPU_InWord(0xFF2C); });
    EXPECT_EQ(B().Now(), 2 * board::Board::kPortCycle + COST_PORT_CALL * board::Board::kClock);
}

TEST_F(CoreTest, MaskedInterruptWaitsForRestore) {
    CPU_SetVector(0x0A, CountingHandler);
    Fw([&] {
        uint16_t flags = CPU_DisableInterrupts();
        B().Pic().Request(board::InterruptController::kDma0);
        B().Advance(kMillisecond);
        log_.push_back("masked");
        CPU_RestoreInterrupts(flags);
        log_.push_back("restored");
    });
    EXPECT_EQ(log_, (std::vector<std::string>{"masked", "handler", "restored"}));
}

// The mask register and the sources' control registers share their mask bits.
TEST_F(CoreTest, MaskBitsAreSharedByTheMaskAndControlRegisters) {
    CPU_SetVector(0x0A, ChainingHandler);
    Fw([&] {
        CPU_OutWord(0xFF34, 0x0009); // DMA 0 control: masked, level 1
        EXPECT_EQ(CPU_InWord(0xFF28), 0x0004);
        B().Pic().Request(board::InterruptController::kDma0);
        B().Advance(kMicrosecond);
        log_.push_back("masked");
        CPU_OutWord(0xFF28, 0x0009); // timer and DMA 1 masked, DMA 0 unmasked: it is taken
        EXPECT_EQ(CPU_InWord(0xFF34), 0x0001);
        EXPECT_EQ(CPU_InWord(0xFF32), 0x0008);
        EXPECT_EQ(CPU_InWord(0xFF36), 0x000A);
    });
    EXPECT_EQ(log_, (std::vector<std::string>{"masked", "chain"}));
}

// The status register shows which timer asks (IRT1 for timer 1 while its request is pending,
// clear once taken); the request register's DMA bits are written by software, posting a
// request that is then taken like one from the channel, or withdrawing it.
TEST_F(CoreTest, StatusShowsThePendingTimerAndRequestDmaBitsAreWritable) {
    CPU_SetVector(0x12, ChainingHandler);
    CPU_SetVector(0x0A, ChainingHandler);
    Fw([&] {
        uint16_t flags = CPU_DisableInterrupts();
        B().Pic().Request(board::InterruptController::kTimer, 1);
        EXPECT_EQ(CPU_InWord(0xFF30), 0x0002);
        EXPECT_EQ(CPU_InWord(0xFF2E) & 1, 1);
        CPU_OutWord(0xFF2E, 0x0004); // DMA 0 posted; the timer bit stays
        EXPECT_EQ(CPU_InWord(0xFF2E), 0x0005);
        CPU_OutWord(0xFF2E, 0x0000); // and withdrawn
        EXPECT_EQ(CPU_InWord(0xFF2E), 0x0001);
        CPU_OutWord(0xFF2E, 0x0004);
        CPU_RestoreInterrupts(flags);
        EXPECT_EQ(CPU_InWord(0xFF30), 0x0000);
        EXPECT_EQ(CPU_InWord(0xFF2E), 0x0000);
    });
    EXPECT_EQ(log_, (std::vector<std::string>{"chain", "chain"}));
}

TEST_F(CoreTest, HandlerThatDoesNotChainBlocksItsSourceAndLowerOnes) {
    CPU_SetVector(0x0A, CountingHandler); // DMA 0, level 1: never sends the EOI
    Fw([&] {
        B().Pic().Request(board::InterruptController::kDma0);
        B().Advance(kMicrosecond);
        B().Pic().Request(board::InterruptController::kDma0);
        B().Pic().Request(board::InterruptController::kDma1); // level 2: below, blocked too
        B().Advance(kMicrosecond);
    });
    EXPECT_EQ(log_, (std::vector<std::string>{"handler"}));
    EXPECT_EQ(B().Pic().InService(), 1u << board::InterruptController::kDma0);

    // The timer has a higher priority (level 0) and still gets through.
    CPU_SetVector(0x12, ChainingHandler);
    Fw([&] {
        B().Pic().Request(board::InterruptController::kTimer, 1);
        B().Advance(kMicrosecond);
    });
    EXPECT_EQ(log_, (std::vector<std::string>{"handler", "chain"}));
}

TEST_F(CoreTest, ChainedHandlerSendsEndOfInterrupt) {
    CPU_SetVector(0x0A, ChainingHandler);
    Fw([&] {
        for (int i = 0; i < 3; ++i) {
            B().Pic().Request(board::InterruptController::kDma0);
            B().Advance(kMicrosecond);
        }
    });
    EXPECT_EQ(log_.size(), 3u);
    EXPECT_EQ(B().Pic().InService(), 0u);
    EXPECT_EQ(B().Io().Writes(0xFF22), (std::vector<uint16_t>{0x8000, 0x8000, 0x8000}));
}

TEST_F(CoreTest, TimeLimitHaltsTheFirmware) {
    B().SetTimeLimit(5 * kMillisecond);
    bool after = false;
    auto stop = Fw([&] {
        for (;;) {
            B().Advance(kMillisecond);
        }
        after = true;
    });
    EXPECT_EQ(stop, board::StopReason::kTimeLimit);
    EXPECT_FALSE(after);
    EXPECT_EQ(B().Now(), 5 * kMillisecond);
}

// The pacer sees the target of each jump, or with an interval only the jumps that reach that
// far past the target it saw last; an event or the limit on the way changes nothing of that.
TEST_F(CoreTest, PacerSeesJumpsThatReachItsIntervalPastTheLastOne) {
    struct Case {
        board::Time every;
        std::vector<board::Time> seen;
    };
    // A firmware's port access: the doorway's call and the bus cycle.
    const board::Time a = COST_PORT_CALL * board::Board::kClock + board::Board::kPortCycle;
    const board::Time call = COST_PORT_CALL * board::Board::kClock;
    // With every = 0 the pacer sees the call's work paid (a jump) and then the bus cycle.
    const Case cases[] = {
        {0,
         {call, a, a + call, 2 * a, 3 * kMillisecond, 3 * kMillisecond + call, 3 * kMillisecond + a,
          7 * kMillisecond}},
        {kMillisecond, {call, 3 * kMillisecond, 7 * kMillisecond}},
        {5 * kMillisecond, {call, 7 * kMillisecond}},
    };
    for (const Case& c : cases) {
        Build(board::BoardConfig{});
        std::vector<board::Time> seen;
        int ran = 0;
        B().SetPacer([&](board::Time target) { seen.push_back(target); }, c.every);
        B().Events().At(2 * kMillisecond, [&] { ++ran; });
        Fw([&] {
            CPU_InWord(0xFF2C);
            CPU_InWord(0xFF2C);
            B().RunUntil(3 * kMillisecond); // the event on the way
            CPU_InWord(0xFF2C);
        });
        B().RunUntil(7 * kMillisecond);
        EXPECT_EQ(seen, c.seen) << "every " << c.every;
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(B().Now(), 7 * kMillisecond);
    }
}

TEST_F(CoreTest, FarMemoryIsCheckedAndLimited) {
    AllowFaults();
    board::BoardConfig small;
    small.ramBytes = 4096;
    Build(small);
    FARPTR a = CPU_FarAlloc(4000);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(FP_Off(a), 0);
    EXPECT_EQ(CPU_FarAlloc(200), 0u); // over the limit
    CPU_FarBytes(a, 4000)[3999] = 7;
    EXPECT_TRUE(B().Faults().empty());
    CPU_FarBytes(a, 4100); // past the block
    EXPECT_EQ(B().Faults().size(), 1u);
    CPU_FarFree(a);
    CPU_FarFree(a); // twice
    EXPECT_EQ(B().Faults().size(), 2u);
    EXPECT_EQ(Fw([] { CPU_FarBytes(FP_Make(0xFFFF, 0x0008), 16); }), board::StopReason::kFault);
    // A length that wraps the 32-bit sum (a negative length cast) is no small range.
    FARPTR b = CPU_FarAlloc(16);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(Fw([b] { CPU_FarBytes(b, 0xFFFFFFF0u); }), board::StopReason::kFault);
}

// The firmware's malloc family and far allocation draw from one heap under one limit.
TEST_F(CoreTest, FirmwareHeapIsTheFarHeap) {
    AllowFaults();
    board::BoardConfig small;
    small.ramBytes = 4096;
    Build(small);
    auto* text = static_cast<char*>(HEAP_Alloc(3000));
    ASSERT_NE(text, nullptr);
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(text) - reinterpret_cast<uintptr_t>(B().Ram().Data());
    EXPECT_GE(offset, board::Memory::kHeapBase);
    EXPECT_LT(offset, board::Memory::kHeapEnd);
    EXPECT_EQ(offset % 16, 0u);
    EXPECT_EQ(CPU_FarAlloc(2000), 0u); // 3008 of 4096 taken by the malloc block
    std::strcpy(text, "kept");

    // A block that cannot grow leaves the old one as it was; one that can keeps its text.
    EXPECT_EQ(HEAP_Realloc(text, 2000), nullptr);
    EXPECT_STREQ(text, "kept");
    text = static_cast<char*>(HEAP_Realloc(text, 100));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "kept");
    char* copy = HEAP_StrDup(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "kept");
    EXPECT_EQ(B().Ram().HeapInUse(), 112u + 16u);
    void* empty = HEAP_Alloc(0); // a block of its own all the same
    ASSERT_NE(empty, nullptr);
    HEAP_Free(empty);
    HEAP_Free(copy);
    HEAP_Free(text);
    HEAP_Free(nullptr);
    EXPECT_EQ(B().Ram().HeapInUse(), 0u);
    EXPECT_NE(CPU_FarAlloc(4096), 0u);
    EXPECT_EQ(HEAP_Alloc(1), nullptr);
    EXPECT_TRUE(B().Faults().empty());

    // Freeing what is no heap block is the firmware's fault, and changes nothing.
    char local[16];
    HEAP_Free(local);
    HEAP_Free(B().Ram().Data() + board::Memory::kHeapBase + 16);
    EXPECT_EQ(B().Faults().size(), 2u);
    EXPECT_EQ(B().Ram().HeapInUse(), 4096u);
}

// First fit over the free ranges: a released block joins its free neighbours, so a larger
// block fits where several small ones were.
TEST(MemoryTest, ReleasedNeighboursMerge) {
    auto memory = std::make_unique<board::Memory>();
    std::vector<uint32_t> blocks;
    for (uint32_t at; (at = memory->Allocate(1024)) != 0;) {
        blocks.push_back(at);
    }
    ASSERT_EQ(blocks.size(), (board::Memory::kHeapEnd - board::Memory::kHeapBase) / 1024);
    EXPECT_EQ(blocks[1], blocks[0] + 1024);
    ASSERT_TRUE(memory->Release(blocks[12]));
    ASSERT_TRUE(memory->Release(blocks[10]));
    EXPECT_EQ(memory->Allocate(2048), 0u);    // two single holes
    ASSERT_TRUE(memory->Release(blocks[11])); // joins both
    EXPECT_EQ(memory->Allocate(3072), blocks[10]);
    EXPECT_EQ(memory->BlockSize(blocks[10]), 3072u);
    EXPECT_FALSE(memory->Release(blocks[11])); // inside a block, not its start
    EXPECT_EQ(memory->Allocate(16), 0u);
}

TEST_F(CoreTest, UnmappedPortIsAFault) {
    AllowFaults();
    Fw([] { CPU_OutByte(0x1234, 1); });
    ASSERT_EQ(B().Faults().size(), 1u);
    EXPECT_NE(B().Faults()[0].find("0x1234"), std::string::npos);
}

// A fault in a loop: the first ones are kept and shown, the rest only counted, with one line
// saying so; a feature not modelled is said once however often it is used.
TEST_F(CoreTest, ReportsAreBoundedAndNotModelledIsSaidOnce) {
    AllowFaults();
    std::vector<board::Report> shown;
    B().Reported().SetSink([&](const board::Report& r) { shown.push_back(r); });
    const size_t kept = board::Reports::kKept;
    Fw([&] {
        for (size_t i = 0; i < kept + 50; ++i) {
            CPU_OutByte(0x1234, static_cast<uint8_t>(i));
        }
    });
    EXPECT_EQ(B().Faults().size(), kept);
    EXPECT_EQ(B().Reported().FaultCount(), kept + 50);
    ASSERT_EQ(shown.size(), kept + 1);
    EXPECT_EQ(shown.back().text, "further faults are counted, not shown");
    EXPECT_EQ(B().Faults()[1], "port 0x1234 written (0x0001): no device there");

    shown.clear();
    for (int i = 0; i < 3; ++i) {
        CPU_REGS r{};
        r.ax = 0x7000;
        B().CallService(0xA0, r);
        EXPECT_EQ(r.flags & CPU_FLAG_CF, CPU_FLAG_CF);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, board::Report::kNotModelled);
    EXPECT_EQ(B().Reported().NotModelled().size(), 1u);
    EXPECT_EQ(B().Reported().FaultCount(), kept + 50) << "not modelled is no fault";
}

// The bus trace keeps the latest accesses only: a long run holds it bounded.
TEST_F(CoreTest, BusTraceKeepsTheLatestAccessesBounded) {
    const size_t kept = board::Bus::kTraceKept;
    Fw([&] {
        for (size_t i = 0; i < 3 * kept; ++i) {
            CPU_OutWord(0xFF2A, static_cast<uint16_t>(i & 7)); // the priority mask
        }
    });
    const auto& trace = B().Io().Trace();
    EXPECT_GE(trace.size(), kept);
    EXPECT_LE(trace.size(), 2 * kept);
    EXPECT_EQ(trace.back().value, (3 * kept - 1) & 7);
    EXPECT_EQ(trace.back().time, B().Now() - board::Board::kPortCycle);
}
