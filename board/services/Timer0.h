// The controller's timer 0 as the backlight's pulse generator, programmed only through the
// hardware-API timer services (interrupt 0xA1, AL = 0 for timer 0).
//
// Implements: the on-count (AH 0x85, CX; DX = 3 as the firmware passes it) and the off-count
// (AH 0x8B, CX; DX = 1), start (AH 0x86) and stop (AH 0x87). Running, the output TMROUT0 is
// high for the on-count and low for the off-count, alternately, at 5 counts per microsecond
// (the 80186's CLKOUT/4 at 20 MHz), starting with the on phase at the start; its level is
// computed from virtual time, nothing is ticked. The backlight follows the output: its level is
// the duty on / (on + off), 0 while the timer is stopped or while its pin (API pin 13, PIO bit
// 10) is not in its timer-output function.
// Left out: timers 1 and 2 through this service (a call with AL other than 0 is reported as
// not modelled, as is an unknown AH; both set the carry), the timer's own registers at
// 0xFF50..0xFF56, its interrupt. Where the documentation is unclear: a count of 0 means 65536, as a
// maximum count of the 80186 timers does; new counts take effect at once, the phase restarting only
// at a start.
#pragma once

#include "../../src/platform/cpu.h"
#include "../core/Time.h"

#include <cstdint>

namespace board {

class Board;

class Timer0 {
public:
    static constexpr int64_t kCountsPerMicrosecond = 5;

    explicit Timer0(Board& board) : board_(board) {}

    // The service of interrupt 0xA1.
    void Service(CPU_REGS& regs);

    uint16_t OnCount() const { return on_; }
    uint16_t OffCount() const { return off_; }
    bool Running() const { return running_; }

    // Whether TMROUT0 is in its timer-output function (the pin-mode service takes it away).
    void SetPinFunction(bool timerOutput);
    bool PinFunction() const { return pinFunction_; }

    // The backlight: on / (on + off), or 0 when stopped or the pin is elsewhere.
    double Duty() const;
    // The level of TMROUT0 now (false when the timer does not drive it).
    bool Output() const;
    // One on and one off phase.
    Time Period() const;
    // How many times the duty has changed (a front end redraws the glass when this moves).
    uint64_t DutyChanges() const { return dutyChanges_; }

private:
    static uint32_t Counts(uint16_t count) { return count == 0 ? 65536u : count; }

    Board& board_;
    uint16_t on_ = 0;
    uint16_t off_ = 0;
    bool running_ = false;
    Time startedAt_ = 0;
    bool pinFunction_ = true;
    uint64_t dutyChanges_ = 0;
};

} // namespace board
