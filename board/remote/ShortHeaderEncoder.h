// The 4.5 ms / 4.5 ms header protocol: a 4.5 ms mark and a 4.5 ms space, then 32 pulse-distance
// bits as NEC's but with the address sent twice (address, address, command, its complement) and
// a stop mark; while held, the whole frame again every 108 ms, start to start. A button's code is
// its 8-bit command.
#pragma once

#include "IrEncoder.h"
#include "PulseDistance.h"

namespace board {

struct ShortHeaderTiming {
    Time headerMark = 4500 * kMicrosecond;
    Time headerSpace = 4500 * kMicrosecond;
    Time period = 108 * kMillisecond;
    PulseDistanceTiming bits;
};
inline constexpr ShortHeaderTiming kShortHeaderTiming{};

class ShortHeaderEncoder : public IrEncoder {
public:
    explicit ShortHeaderEncoder(uint8_t address) : address_(address) {}

    static std::vector<Time> Frame(uint8_t address, uint8_t command);

    IrFrame Press(uint64_t code) override { return Repeat(code); }
    IrFrame Repeat(uint64_t code) override;

private:
    uint8_t address_;
};

} // namespace board
