// Pulse-distance bits as NEC-style remotes send them: each bit a 560 us mark and a space of
// 560 us (0) or 1690 us (1), least significant bit first, a 560 us stop mark after the last.
#pragma once

#include "../core/Time.h"

#include <cstdint>
#include <vector>

namespace board {

struct PulseDistanceTiming {
    Time bitMark = 560 * kMicrosecond;
    Time zeroSpace = 560 * kMicrosecond;
    Time oneSpace = 1690 * kMicrosecond;
};

// The header's mark and space, then `bits` bits of `word` LSB first, then the stop mark.
std::vector<Time> PulseDistanceFrame(const PulseDistanceTiming& timing, Time headerMark,
                                     Time headerSpace, uint64_t word, int bits);

// Four bytes as one word, b0 sent first.
constexpr uint32_t BytesLsbFirst(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return b0 | (static_cast<uint32_t>(b1) << 8) | (static_cast<uint32_t>(b2) << 16) |
           (static_cast<uint32_t>(b3) << 24);
}

} // namespace board
