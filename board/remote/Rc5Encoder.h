// RC-5: 14 bits bi-phase, 889 us half bits, MSB first: start bit 1, field bit 1 (commands below
// 64), toggle, 5 address bits, 6 command bits; a logical 1 is space then mark, a 0 mark then
// space. The toggle changes at each new press (the first press sends 1) and stays while a button
// is held; a held button repeats its whole frame every 113.778 ms, start to start. A button's
// code is its 6-bit command. Left out: the RC-5X extension (the field bit as command bit 6).
#pragma once

#include "IrEncoder.h"

namespace board {

struct Rc5Timing {
    Time halfBit = 889 * kMicrosecond;
    Time period = 113778 * kMicrosecond;
};
inline constexpr Rc5Timing kRc5Timing{};

class Rc5Encoder : public IrEncoder {
public:
    explicit Rc5Encoder(uint8_t address) : address_(address) {}

    static std::vector<Time> Frame(uint8_t address, uint8_t command, bool toggle);

    // The toggle bit that the next press sends.
    bool Toggle() const { return next_; }
    void SetToggle(bool toggle) { next_ = toggle; }

    IrFrame Press(uint64_t code) override;
    IrFrame Repeat(uint64_t code) override;

private:
    uint8_t address_;
    bool next_ = true;
    bool sending_ = true; // the toggle of the press under way
};

} // namespace board
