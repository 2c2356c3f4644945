// The host halves of the firmware's doorway (src/platform/cpu.h, heap.h, console.h, dos.h), one
// file per half: CpuDoorway.cpp (ports, interrupts, far memory, heap, clock), ConsoleDoorway.cpp
// (console text and keys, and the run-time library's error print), DosDoorway.cpp (the file
// system). Each answers through the board that is running, found here.
#pragma once

#include "../Board.h"

namespace board {

// Says on stderr that the firmware called the doorway with no board running, and aborts.
[[noreturn]] void NoDoorwayBoard();

// The running board (Board::SetCurrent). A doorway call with none is a fault of the program
// around the firmware, not of the firmware: it is said on stderr and the process aborts. Inline,
// as every port access passes here.
inline Board& DoorwayBoard() {
    Board* b = Board::Current();
    if (b == nullptr) [[unlikely]] {
        NoDoorwayBoard();
    }
    return *b;
}

} // namespace board
