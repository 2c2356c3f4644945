// Finding the board's record of software interrupts by interrupt number and service (AH).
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
