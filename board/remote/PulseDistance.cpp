/*
 * Lists a frame's durations as alternating marks and spaces; 32 bits give 67 entries.
 */
#include "PulseDistance.h"

namespace board {

std::vector<Time> PulseDistanceFrame(const PulseDistanceTiming& timing, Time headerMark,
                                     Time headerSpace, uint64_t word, int bits) {
    std::vector<Time> out = {headerMark, headerSpace};
    for (int bit = 0; bit < bits; ++bit) {
        out.push_back(timing.bitMark);
        out.push_back((word >> bit) & 1u ? timing.oneSpace : timing.zeroSpace);
    }
    // Without this mark the last bit's space would have no end to measure.
    out.push_back(timing.bitMark);
    return out;
}

} // namespace board
