#include "Timer0.h"

#include "../Board.h"

namespace board {

void Timer0::Service(CPU_REGS& regs) {
    uint8_t ah = CPU_HighByte(regs.ax);
    uint8_t al = CPU_LowByte(regs.ax);
    if (al != 0) {
        board_.NotModelled("timer service AH=0x%02X for timer %u: only timer 0 is modelled", ah,
                           al);
        regs.flags |= CPU_FLAG_CF;
        return;
    }
    const double before = Duty();
    switch (ah) {
    case 0x85:
        on_ = regs.cx;
        break;
    case 0x8B:
        off_ = regs.cx;
        break;
    case 0x86:
        running_ = true;
        startedAt_ = board_.Now();
        break;
    case 0x87:
        running_ = false;
        break;
    default:
        board_.ServiceNotModelled("timer", regs);
        return;
    }
    if (Duty() != before) {
        ++dutyChanges_;
    }
    regs.flags &= static_cast<uint16_t>(~CPU_FLAG_CF);
}

void Timer0::SetPinFunction(bool timerOutput) {
    const double before = Duty();
    pinFunction_ = timerOutput;
    if (Duty() != before) {
        ++dutyChanges_;
    }
}

double Timer0::Duty() const {
    if (!running_ || !pinFunction_) {
        return 0.0;
    }
    double on = Counts(on_);
    return on / (on + Counts(off_));
}

Time Timer0::Period() const {
    return static_cast<Time>(Counts(on_) + Counts(off_)) * kMicrosecond / kCountsPerMicrosecond;
}

bool Timer0::Output() const {
    if (!running_ || !pinFunction_) {
        return false;
    }
    int64_t counts = (board_.Now() - startedAt_) * kCountsPerMicrosecond / kMicrosecond;
    return counts % (Counts(on_) + Counts(off_)) < Counts(on_);
}

} // namespace board
