// Timer 1 of the 80186 (ports 0xFF58 count, 0xFF5A max count A, 0xFF5C max count B, 0xFF5E
// mode), clocked internally at a quarter of the 20 MHz processor clock: 5 counts per microsecond.
//
// Implements: the count, counting up from its value to the maximum count in use, where it
// starts again at 0 (a maximum count of 0 stands for 65536, so a full period is 13.1072 ms); a
// count at or above the maximum runs through 65535 and 0 first; the mode word: EN (bit 15),
// written only together with INH (bit 14, reads 0), INT (bit 13: interrupt at maximum count,
// interrupt controller source timer, type 0x12), RIU (bit 12, read only: max count B in use), MC
// (bit 5: set at every maximum count, cleared by a write of 0), ALT (bit 1: alternate between A
// and B), CONT (bit 0: continuous; without it the timer stops at the maximum count, after B when
// alternating). The count is a function of virtual time (counts fall on the 200 ns grid of the
// clock); the next maximum count is scheduled only while the interrupt waits for it, and
// everything else (MC, the register in use, the end of a single cycle) is worked out from
// virtual time when it is read.
// Left out: the timer's input and output pins (not wired on this board: RTG is stored and has
// no effect), and the clock sources other than the internal one: setting EXT (bit 2) or P (bit
// 3, prescaling by timer 2) while enabling the timer is a board fault, and the count holds.
// The count is readable by the processor and as a DMA source (the bus brings it up to date).
#pragma once

#include "../core/Bus.h"
#include "../core/Scheduler.h"
#include "../core/Time.h"

#include <cstdint>

namespace board {

class Board;

inline constexpr const char* kTimer1Name = "timer1";

class Timer1 : public PortDevice {
public:
    static constexpr uint16_t kCountPort = 0xFF58;
    static constexpr uint16_t kMaxAPort = 0xFF5A;
    static constexpr uint16_t kMaxBPort = 0xFF5C;
    static constexpr uint16_t kModePort = 0xFF5E;
    static constexpr Time kTick = 200 * kNanosecond;

    static constexpr uint16_t kEn = 0x8000, kInh = 0x4000, kInt = 0x2000, kRiu = 0x1000;
    static constexpr uint16_t kMc = 0x0020, kRtg = 0x0010, kP = 0x0008, kExt = 0x0004;
    static constexpr uint16_t kAlt = 0x0002, kCont = 0x0001;

    explicit Timer1(Board& board) : board_(board) {}
    void Install();

    uint16_t Count();
    uint16_t ModeWord();
    bool Running() {
        Sync();
        return Counting();
    }
    // Maximum counts reached since power-on.
    uint64_t MaxCounts() {
        Sync();
        return maxCounts_;
    }

    uint16_t ReadPort(uint16_t port, bool word) override;
    void WritePort(uint16_t port, uint16_t value, bool word) override;

private:
    static int64_t TickAt(Time t) { return t / kTick; }
    bool Counting() const { return (mode_ & kEn) && !(mode_ & (kExt | kP)); }
    uint32_t MaxInUse() const;
    // Counts from the state at baseTick_ to the next maximum count.
    uint32_t ToMaximum() const;
    // Takes every maximum count due by now, then schedules the next one.
    void Sync();
    void Settle(); // the count as of now becomes the stored count
    void Schedule();

    Board& board_;
    uint16_t count_ = 0;
    int64_t baseTick_ = 0;
    uint16_t maxA_ = 0, maxB_ = 0;
    uint16_t mode_ = 0; // EN, INT, MC, RTG, P, EXT, ALT, CONT as written
    bool useB_ = false;
    uint64_t maxCounts_ = 0;
    Scheduler::EventId event_ = 0;
    Time scheduledAt_ = 0;
};

} // namespace board
