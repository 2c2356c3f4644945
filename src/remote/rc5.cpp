// The RC-5 decoder: 14 bits bi-phase (start bit, second start bit or field bit, toggle, five
// address bits, six command bits), a half bit of 889 us. A frame whose toggle bit is the last
// accepted frame's is the button held.
#include "irdecode.h"

#include "../platform/cost.h"
#include "../platform/cpu.h"

struct RC5_TIMING {
    uint16_t halfBit;
    uint16_t tolerance; // a half or whole bit may be off by less than this
    int16_t firstBit;   // the bit position of the first bit read (the second start bit)
    uint16_t toggle;    // the toggle bit in the data
    uint16_t dataMask;  // the bits of the code: toggle, address and command
};
static const RC5_TIMING kRc5 = {889, 444, 12, 0x800, 0x7FF};

// The data of the last accepted frame; 0 at power-on, so a first frame with toggle 0 is taken
// for a repeat.
static uint32_t rc5Data;

void IR_ResetRc5(void) {
    rc5Data = 0;
}

// Bi-phase decoding. A state is a place in the signal: 3 the middle of a 1 (light on), 2 the
// end of a 1, 1 the middle of a 0 (light off), 0 the end of a 0. A half-bit duration moves to
// the next boundary or middle, a whole-bit one from a middle to the next middle.
enum { RC5_EMIT_NONE = -1, RC5_REJECT = -2 };
struct RC5_STEP {
    int8_t emit; // the bit found, or RC5_EMIT_NONE, or RC5_REJECT
    uint8_t next;
};
static const RC5_STEP kRc5Short[4] = {{0, 1}, {RC5_EMIT_NONE, 0}, {1, 3}, {RC5_EMIT_NONE, 2}};
static const RC5_STEP kRc5Long[4] = {{RC5_REJECT, 0}, {1, 3}, {RC5_REJECT, 0}, {0, 1}};

IrCode IR_DecodeRc5(const uint16_t* durations) {
    // The first edge is the middle of the first start bit, a 1.
    int state = 3;
    int bit = kRc5.firstBit;
    uint32_t data = 0;
    for (const uint16_t* d = durations; bit >= 0; ++d) {
        CPU_Work(COST_IR_BIT);
        const RC5_STEP* step;
        if (IR_Distance(*d, kRc5.halfBit) < kRc5.tolerance) {
            step = &kRc5Short[state];
        } else if (IR_Distance(*d, (uint16_t)(2 * kRc5.halfBit)) < kRc5.tolerance) {
            step = &kRc5Long[state];
        } else {
            return 0; // also the end of the list
        }
        if (step->emit == RC5_REJECT) {
            return 0;
        }
        if (step->emit != RC5_EMIT_NONE) {
            if (step->emit == 1) {
                data |= (uint32_t)1 << bit;
            }
            --bit;
        }
        state = step->next;
    }
    IrCode code = IR_TAG_RC5 + (data & kRc5.dataMask);
    if ((data & kRc5.toggle) == (rc5Data & kRc5.toggle)) {
        code |= IR_REPEAT;
    }
    rc5Data = data;
    return code;
}
