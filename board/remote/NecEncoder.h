// NEC: a 9 ms mark and a 4.5 ms space, 32 pulse-distance bits (address, its complement, command,
// its complement), a stop mark; while held, the repeat code (9 ms mark, 2.25 ms space, a 560 us
// mark) every 108 ms, start to start. A button's code is its 8-bit command.
#pragma once

#include "IrEncoder.h"
#include "PulseDistance.h"

namespace board {

struct NecTiming {
    Time headerMark = 9000 * kMicrosecond;
    Time headerSpace = 4500 * kMicrosecond;
    Time repeatSpace = 2250 * kMicrosecond;
    Time period = 108 * kMillisecond;
    PulseDistanceTiming bits;
};
inline constexpr NecTiming kNecTiming{};

class NecEncoder : public IrEncoder {
public:
    explicit NecEncoder(uint8_t address) : address_(address) {}

    static std::vector<Time> Frame(uint8_t address, uint8_t command);
    static std::vector<Time> RepeatFrame();

    IrFrame Press(uint64_t code) override;
    IrFrame Repeat(uint64_t code) override;

private:
    uint8_t address_;
};

} // namespace board
