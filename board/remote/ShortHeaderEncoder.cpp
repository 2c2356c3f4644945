/*
 * Renders the whole frame for a press and a repeat alike: Press calls Repeat, and no state changes
 * between frames, so both give the same light.
 */
#include "ShortHeaderEncoder.h"

namespace board {

std::vector<Time> ShortHeaderEncoder::Frame(uint8_t address, uint8_t command) {
    return PulseDistanceFrame(
        kShortHeaderTiming.bits, kShortHeaderTiming.headerMark, kShortHeaderTiming.headerSpace,
        BytesLsbFirst(address, address, command, static_cast<uint8_t>(~command)), 32);
}

IrFrame ShortHeaderEncoder::Repeat(uint64_t code) {
    return {Frame(address_, static_cast<uint8_t>(code)), kShortHeaderTiming.period};
}

} // namespace board
