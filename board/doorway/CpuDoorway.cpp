// The processor and heap halves of the firmware's doorway: ports, interrupts, far memory, the
// heap and the clock, answered by the running board.
#include "Current.h"

#include "../Board.h"

#include "../../src/platform/cpu.h"
#include "../../src/platform/heap.h"

using board::Board;

namespace {

Board& B() {
    return board::DoorwayBoard();
}

} // namespace

uint8_t CPU_InByte(uint16_t port) {
    return B().InByte(port);
}
uint16_t CPU_InWord(uint16_t port) {
    return B().InWord(port);
}
void CPU_OutByte(uint16_t port, uint8_t value) {
    B().OutByte(port, value);
}
void CPU_OutWord(uint16_t port, uint16_t value) {
    B().OutWord(port, value);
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
    uint16_t flags = b.InterruptsEnabled() ? CPU_FLAG_IF : 0;
    b.SetInterruptsEnabled(false);
    return flags;
}

void CPU_RestoreInterrupts(uint16_t flags) {
    B().SetInterruptsEnabled((flags & CPU_FLAG_IF) != 0);
}
void CPU_EnableInterrupts(void) {
    B().SetInterruptsEnabled(true);
}
void CPU_Idle(void) {
    B().Idle();
}
void CPU_Spin(uint32_t iterations) {
    B().Advance(static_cast<board::Time>(iterations) * Board::kSpinIteration);
}
void CPU_Abort(void) {
    B().Halt(board::StopReason::kAborted);
}
void CPU_Exit(int status) {
    B().Exit(status);
}

FARPTR CPU_FarAlloc(uint32_t bytes) {
    return B().FarAlloc(bytes);
}
void CPU_FarFree(FARPTR block) {
    B().FarFree(block);
}
uint8_t* CPU_FarBytes(FARPTR p, uint32_t length) {
    return B().FarBytes(p, length);
}
FARPTR CPU_FarStatic(const void* object, uint32_t bytes) {
    return B().FarStatic(object, bytes);
}

void* HEAP_Alloc(size_t bytes) {
    return B().HeapAlloc(bytes);
}
void HEAP_Free(void* block) {
    B().HeapFree(block);
}
void* HEAP_Realloc(void* block, size_t bytes) {
    return B().HeapRealloc(block, bytes);
}

uint32_t CPU_Time(void) {
    Board& b = B();
    b.Advance(Board::kClockReadCost);
    return b.CalendarSeconds();
}
