// The processor, heap and console halves of the firmware's doorway, answered by the current
// board.
#include "Board.h"

#include "../src/platform/console.h"
#include "../src/platform/cpu.h"
#include "../src/platform/heap.h"

#include <cstdio>
#include <string>

using board::Board;

namespace {

Board& B() {
    Board* b = Board::Current();
    if (b == nullptr) {
        std::fprintf(stderr, "qarvo: firmware called the doorway with no board running\n");
        std::abort();
    }
    return *b;
}

int Format(board::Console::Stream stream, const char* format, va_list args) {
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) {
        return n;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        B().ConsoleWrite(stream, std::string_view(small, static_cast<size_t>(n)));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, args);
        big.resize(static_cast<size_t>(n));
        B().ConsoleWrite(stream, big);
    }
    B().Advance(static_cast<board::Time>(n) * board::kMicrosecond);
    return n;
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

int CON_VPrintf(const char* format, va_list args) {
    return Format(board::Console::kOut, format, args);
}

int CON_Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = Format(board::Console::kOut, format, args);
    va_end(args);
    return n;
}

int CON_ErrPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = Format(board::Console::kErr, format, args);
    va_end(args);
    return n;
}

int CON_KeyHit(void) {
    Board& b = B();
    b.Advance(Board::kClockReadCost);
    return b.Con().KeyWaiting() ? 1 : 0;
}

int CON_GetKey(void) {
    Board& b = B();
    while (!b.Con().KeyWaiting()) {
        b.Idle();
    }
    return b.Con().TakeKey();
}
