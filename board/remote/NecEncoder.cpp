/*
 * Builds NEC frames from a fixed address and the low 8 bits of the code. Each byte goes out with
 * its complement, so 16 of the 32 bits are ones and every full frame lasts 67.98 ms.
 */
#include "NecEncoder.h"

namespace board {

std::vector<Time> NecEncoder::Frame(uint8_t address, uint8_t command) {
    return PulseDistanceFrame(kNecTiming.bits, kNecTiming.headerMark, kNecTiming.headerSpace,
                              BytesLsbFirst(address, static_cast<uint8_t>(~address), command,
                                            static_cast<uint8_t>(~command)),
                              32);
}

std::vector<Time> NecEncoder::RepeatFrame() {
    return {kNecTiming.headerMark, kNecTiming.repeatSpace, kNecTiming.bits.bitMark};
}

IrFrame NecEncoder::Press(uint64_t code) {
    return {Frame(address_, static_cast<uint8_t>(code)), kNecTiming.period};
}

IrFrame NecEncoder::Repeat(uint64_t) {
    return {RepeatFrame(), kNecTiming.period};
}

} // namespace board
