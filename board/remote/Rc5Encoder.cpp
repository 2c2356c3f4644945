#include "Rc5Encoder.h"

namespace board {

std::vector<Time> Rc5Encoder::Frame(uint8_t address, uint8_t command, bool toggle) {
    // 14 bits MSB first: start, field, toggle, address, command.
    const uint32_t word = (1u << 13) | (1u << 12) | (static_cast<uint32_t>(toggle) << 11) |
                          (static_cast<uint32_t>(address & 0x1F) << 6) | (command & 0x3F);
    // Half bits as light: 1 is space then mark, 0 mark then space. The light starts with the
    // first mark (the start bit's second half) and ends with the last one.
    std::vector<bool> halves;
    for (int bit = 13; bit >= 0; --bit) {
        const bool one = (word >> bit) & 1u;
        halves.push_back(!one);
        halves.push_back(one);
    }
    while (!halves.back()) {
        halves.pop_back();
    }
    std::vector<Time> out;
    bool previous = false;
    for (bool half : halves) {
        if (out.empty() && !half) {
            continue;
        }
        if (!out.empty() && half == previous) {
            out.back() += kRc5Timing.halfBit;
        } else {
            out.push_back(kRc5Timing.halfBit);
            previous = half;
        }
    }
    return out;
}

IrFrame Rc5Encoder::Press(uint64_t code) {
    sending_ = next_;
    next_ = !next_;
    return Repeat(code);
}

IrFrame Rc5Encoder::Repeat(uint64_t code) {
    return {Frame(address_, static_cast<uint8_t>(code), sending_), kRc5Timing.period};
}

} // namespace board
