// The SC12's hardware-API services of software interrupt 0xA2 that this board's firmware uses:
// the external data bus, pin modes, chip selects and timer pins.
//
// Implements: AH 0x80 switches the external bus on (AL = 1) or off (AL = 0); DX, the
// data-line mask, is left out (the bus is 8 bits wide). AH 0x82 puts every API pin set in DX
// into the mode in AL through the PIO registers of its PIO bit (the board's wiring table): 1 input
// without pull (mode 1, direction 1), 2 input with pull-up and 3 input with pull-down (mode 0,
// direction 1, the pin's pull set accordingly), 4 output starting high and 5 output starting low
// (the data latch first, then mode 1, direction 0). An input or output mode takes a chip-select pin
// (API pins 2 and 3) away from its chip-select function. AH 0x83 enables the chip-select lines set
// in DX and gives those that share a PIO pin (lines 5 and 6) their chip-select function back. AH
// 0x85 enables a timer's pin function: DX = 3 gives TMROUT0 (API pin 13, PIO 10) its timer-output
// function back (the pin-mode service takes it away), so the backlight follows timer 0 again. Every
// call is recorded by the board's service log. Results: carry clear. Left out: the API's other
// services (not modelled, carry set). API pins 4..8 are not brought out on this board: a mask
// holding one configures the others and returns with carry set. A mode outside 1..5 is a board
// fault (carry set, nothing changes). Where the documentation is unclear: AH 0x85 takes DX as the
// selection of one timer pin, of which only 3 (TMROUT0, the value the firmware passes) is modelled;
// other values are reported as not modelled and change nothing.
#pragma once

#include "../../src/platform/cpu.h"

#include <cstdint>

namespace board {

class Board;
class ChipSelects;
class Pio;

inline constexpr const char* kHardwareApiName = "hal";

class HardwareApi {
public:
    static constexpr uint8_t kInterrupt = 0xA2;

    HardwareApi(Board& board, Pio& pio, ChipSelects& chipSelects)
        : board_(board), pio_(pio), cs_(chipSelects) {}
    void Install();
    void Service(CPU_REGS& regs);

private:
    // The selection of AH 0x85 that names timer 0's output pin.
    static constexpr uint16_t kTimerOut0 = 3;

    bool SetPinModes(uint8_t mode, uint16_t mask);
    void EnableTimerPins(uint16_t selection);

    Board& board_;
    Pio& pio_;
    ChipSelects& cs_;
};

} // namespace board
