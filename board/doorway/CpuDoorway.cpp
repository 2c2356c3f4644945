// The processor and heap halves of the firmware's doorway: ports, interrupts, far memory, the
// heap, the clock and the firmware's own work, answered by the running board. A port access
// costs the processor the wrapper's work (COST_PORT_CALL) before the bus cycle the board
// charges, so that the board's models keep one bus cycle an access.
#include "Current.h"

#include "../Board.h"

#include "../../src/platform/cost.h"
#include "../../src/platform/cpu.h"
#include "../../src/platform/heap.h"

using board::Board;

namespace {

Board& B() {
    return board::DoorwayBoard();
}

constexpr board::Time kPortCall = COST_PORT_CALL * Board::kClock;
constexpr board::Time kHeapCall = COST_HEAP_CALL * Board::kClock;

} // namespace

// Work done with no board running (a pure function such as the MPEG header's parse, called by a
// tool or a test on its own) takes no time anywhere.
void CPU_Work(uint32_t clocks) {
    if (Board* b = Board::Current(); b != nullptr) [[likely]] {
        b->Work(static_cast<board::Time>(clocks) * Board::kClock);
    }
}

uint8_t CPU_InByte(uint16_t port) {
    Board& b = B();
    b.Work(kPortCall);
    return b.InByte(port);
}
uint16_t CPU_InWord(uint16_t port) {
    Board& b = B();
    b.Work(kPortCall);
    return b.InWord(port);
}
void CPU_OutByte(uint16_t port, uint8_t value) {
    Board& b = B();
    b.Work(kPortCall);
    b.OutByte(port, value);
}
void CPU_OutWord(uint16_t port, uint16_t value) {
    Board& b = B();
    b.Work(kPortCall);
    b.OutWord(port, value);
}

void CPU_Interrupt(uint8_t number, CPU_REGS* regs) {
    B().CallService(number, *regs);
}

CPU_HANDLER CPU_GetVector(uint8_t type) {
    return B().Vector(type);
}
void CPU_SetVector(uint8_t type, CPU_HANDLER handler) {
    B().SetVector(type, handler);
}

void CPU_CallHandler(CPU_HANDLER handler) {
    Board& b = B();
    b.PayDebt();
    if (handler == nullptr) {
        b.Fault("an interrupt handler chained to a null handler");
        return;
    }
    // An interrupt call: flags pushed, interrupts masked, the flags restored by the return.
    bool was = b.InterruptsEnabled();
    b.SetInterruptsEnabled(false);
    handler();
    b.SetInterruptsEnabled(was);
}

uint16_t CPU_DisableInterrupts(void) {
    Board& b = B();
    b.PayDebt();
    uint16_t flags = b.InterruptsEnabled() ? CPU_FLAG_IF : 0;
    b.SetInterruptsEnabled(false);
    return flags;
}

void CPU_RestoreInterrupts(uint16_t flags) {
    Board& b = B();
    b.PayDebt();
    b.SetInterruptsEnabled((flags & CPU_FLAG_IF) != 0);
}
void CPU_EnableInterrupts(void) {
    Board& b = B();
    b.PayDebt();
    b.SetInterruptsEnabled(true);
}
void CPU_Idle(void) {
    B().Idle();
}
void CPU_Spin(uint32_t iterations) {
    B().Advance(static_cast<board::Time>(iterations) * Board::kSpinIteration);
}
void CPU_Abort(void) {
    Board& b = B();
    b.PayDebt();
    b.Halt(board::StopReason::kAborted);
}
void CPU_Exit(int status) {
    Board& b = B();
    b.PayDebt();
    b.Exit(status);
}

// The run-time library's heap is the processor's work (COST_HEAP_CALL a call).
FARPTR CPU_FarAlloc(uint32_t bytes) {
    Board& b = B();
    b.Work(kHeapCall);
    return b.FarAlloc(bytes);
}
void CPU_FarFree(FARPTR block) {
    Board& b = B();
    b.Work(kHeapCall);
    b.FarFree(block);
}
uint8_t* CPU_FarBytes(FARPTR p, uint32_t length) {
    return B().FarBytes(p, length);
}
FARPTR CPU_FarStatic(const void* object, uint32_t bytes) {
    return B().FarStatic(object, bytes);
}

void* HEAP_Alloc(size_t bytes) {
    Board& b = B();
    b.Work(kHeapCall);
    return b.HeapAlloc(bytes);
}
void HEAP_Free(void* block) {
    Board& b = B();
    b.Work(kHeapCall);
    b.HeapFree(block);
}
void* HEAP_Realloc(void* block, size_t bytes) {
    Board& b = B();
    b.Work(kHeapCall);
    return b.HeapRealloc(block, bytes);
}

uint32_t CPU_Time(void) {
    Board& b = B();
    b.Advance(Board::kClockReadCost);
    return b.CalendarSeconds();
}
