#include "Timer1.h"

#include "../Board.h"

namespace board {

void Timer1::Install() {
    board_.Io().Map(kCountPort, kModePort + 1, this, "timer 1");
}

uint32_t Timer1::MaxInUse() const {
    uint16_t m = useB_ ? maxB_ : maxA_;
    return m == 0 ? 65536u : m;
}

uint32_t Timer1::ToMaximum() const {
    const uint32_t m = MaxInUse();
    return count_ < m ? m - count_ : 65536u - count_ + m;
}

void Timer1::Settle() {
    if (Counting()) {
        const int64_t now = TickAt(board_.Now());
        count_ = static_cast<uint16_t>(count_ + (now - baseTick_));
        baseTick_ = now;
    }
}

void Timer1::Sync() {
    const int64_t now = TickAt(board_.Now());
    while (Counting() && now - baseTick_ >= ToMaximum()) {
        baseTick_ += ToMaximum();
        count_ = 0;
        if (mode_ & kCont) {
            // Whole cycles from count 0 change nothing but the number of maximum counts
            // (and the interrupt request, which is raised below and stays pending).
            const uint16_t other = useB_ ? maxA_ : maxB_;
            const int64_t cycle =
                (mode_ & kAlt) ? MaxInUse() + (other == 0 ? 65536 : other) : MaxInUse();
            const int64_t whole = (now - baseTick_) / cycle;
            baseTick_ += whole * cycle;
            maxCounts_ += static_cast<uint64_t>(whole) * ((mode_ & kAlt) ? 2 : 1);
        }
        ++maxCounts_;
        mode_ |= kMc;
        const bool endOfCycle = !(mode_ & kAlt) || useB_;
        if (mode_ & kAlt) {
            useB_ = !useB_;
        }
        if (!(mode_ & kCont) && endOfCycle) {
            mode_ &= static_cast<uint16_t>(~kEn);
        }
        if (mode_ & kInt) {
            board_.Pic().Request(InterruptController::kTimer, 1);
        }
    }
    Schedule();
}

void Timer1::Schedule() {
    // Only the interrupt waits for a maximum count; the count, MC, the register in use and the
    // stop of a single cycle are computed from virtual time when they are read.
    if (!Counting() || !(mode_ & kInt)) {
        board_.Events().Cancel(event_);
        event_ = 0;
        return;
    }
    const Time when = (baseTick_ + ToMaximum()) * kTick;
    if (event_ != 0 && when == scheduledAt_) {
        return;
    }
    scheduledAt_ = when;
    board_.Events().Reschedule(&event_, when, [this] {
        event_ = 0;
        Sync();
    });
}

uint16_t Timer1::Count() {
    Sync();
    Settle();
    return count_;
}

uint16_t Timer1::ModeWord() {
    Sync();
    return static_cast<uint16_t>(mode_ | (useB_ ? kRiu : 0));
}

uint16_t Timer1::ReadPort(uint16_t port, bool word) {
    uint16_t v = 0;
    switch (port & ~1u) {
    case kCountPort:
        v = Count();
        break;
    case kMaxAPort:
        v = maxA_;
        break;
    case kMaxBPort:
        v = maxB_;
        break;
    default:
        v = ModeWord();
        break;
    }
    return !word && (port & 1u) ? v >> 8 : v;
}

void Timer1::WritePort(uint16_t port, uint16_t value, bool word) {
    (void)word; // the peripheral block takes every write as a word
    Sync();
    Settle();
    switch (port & ~1u) {
    case kCountPort:
        count_ = value;
        break;
    case kMaxAPort:
        maxA_ = value;
        break;
    case kMaxBPort:
        maxB_ = value;
        break;
    default: {
        const bool wasCounting = Counting();
        uint16_t keep = mode_ & kEn;
        if (value & kInh) {
            keep = value & kEn;
        }
        mode_ =
            static_cast<uint16_t>(keep | (value & (kInt | kMc | kRtg | kP | kExt | kAlt | kCont)));
        if ((mode_ & kEn) && (mode_ & (kExt | kP))) {
            board_.Fault("timer 1 enabled with an external or timer-2 clock, which this board "
                         "does not wire");
        }
        if (!(mode_ & kAlt)) {
            useB_ = false; // without alternation, maximum count A alone is in use
        }
        if (!wasCounting && Counting()) {
            baseTick_ = TickAt(board_.Now());
        }
        break;
    }
    }
    Schedule();
}

} // namespace board
