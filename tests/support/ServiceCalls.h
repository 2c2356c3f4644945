// Software interrupts in tests: calling one with its registers, and finding the board's record
// of them by interrupt number and service (AH).
#pragma once

#include "board/Board.h"

#include <vector>

// The recorded calls of interrupt `number`, in the order they returned; with ah >= 0 only
// those with that service number in AH.
inline std::vector<board::ServiceCall> CallsTo(const board::Board& b, uint8_t number, int ah = -1) {
    std::vector<board::ServiceCall> found;
    for (const board::ServiceCall& c : b.ServiceCalls()) {
        if (c.number == number && (ah < 0 || CPU_HighByte(c.in.ax) == ah)) {
            found.push_back(c);
        }
    }
    return found;
}

// Calls software interrupt `number` straight on the board with AH, AL, DX and CX as given (the
// other registers 0); the registers as the service left them.
inline CPU_REGS CallWith(board::Board& b, uint8_t number, uint8_t ah, uint8_t al = 0,
                         uint16_t dx = 0, uint16_t cx = 0) {
    CPU_REGS r{};
    r.ax = CPU_MakeWord(ah, al);
    r.dx = dx;
    r.cx = cx;
    b.CallService(number, r);
    return r;
}
