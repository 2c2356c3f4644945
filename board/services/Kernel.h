// The SC12's real-time kernel services (software interrupt 0xAD) for the program's one task.
//
// Implemented: AH 0x00 sleeps BX milliseconds, BX signed (0 or less sleeps 1 ms, the shortest
// sleep): virtual time moves by exactly that much, and the events and interrupts that come due
// on the way happen during the sleep (the call's own service cost comes on top, as for every
// software interrupt). AH 0x2A writes the millisecond
// count, a free-running 32-bit count of whole virtual milliseconds since power-on (wrapping
// after about 49.7 days), to the far address BX:SI, low byte first.
//
// Left out: tasks, semaphores, timers and every other kernel service (a call to one is reported
// as not modelled and returns with the carry flag set). The kernel's tick of the real chip is finer
// than the count it reports; here the count is simply virtual time cut to milliseconds.
#pragma once

#include "../../src/platform/cpu.h"

#include <cstdint>

namespace board {

class Board;

class Kernel {
public:
    static constexpr uint8_t kInterrupt = 0xAD;

    explicit Kernel(Board& board) : board_(board) {}
    void Install();
    void Service(CPU_REGS& regs);

    // The count that AH 0x2A reports now.
    uint32_t Milliseconds() const;

private:
    Board& board_;
};

} // namespace board
