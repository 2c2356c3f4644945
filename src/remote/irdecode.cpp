// The infrared protocol decoders. They run inside the timer-1 interrupt handler: no allocation,
// and each reads at most the first 66 durations of a frame. Every test below rejects the
// terminating 0, so a decoder never reads past the end of a short list.
#include "irdecode.h"

#include "../platform/services.h"

// Pulse-distance bits (NEC and the short header): a 560 us mark, then a 560 us space for a 0 or
// a 1680 us space for a 1.
#define PD_MARK 560
#define PD_SPACE_0 560
#define PD_SPACE_1 1680
#define PD_TOLERANCE 280
#define PD_BITS 32

#define NEC_HEADER_MARK 8960
#define NEC_HEADER_SPACE 4480
#define NEC_REPEAT_SPACE 2240
#define NEC_TOLERANCE 280

#define SHORT_HEADER 4480
#define SHORT_TOLERANCE 280
// A frame with the same data sooner than this after the last one is the button held.
#define SHORT_REPEAT_MS 120

#define RC5_HALF_BIT 889
#define RC5_TOLERANCE 444
#define RC5_FIRST_BIT 12
#define RC5_TOGGLE 0x800
#define RC5_DATA_MASK 0x7FF

static uint32_t necData;
static uint32_t shortData;
static uint32_t shortTicks;
static uint32_t rc5Data;

void IR_ResetDecoders(void) {
    necData = 0;
    shortData = 0;
    shortTicks = 0;
    rc5Data = 0;
}

static uint16_t Distance(uint16_t value, uint16_t target) {
    return value > target ? (uint16_t)(value - target) : (uint16_t)(target - value);
}

static uint8_t Byte(uint32_t data, int n) {
    return (uint8_t)(data >> (8 * n));
}

// The 32 bits that follow the two header durations, least significant first. False when a
// mark or a space is neither of its lengths.
static bool ReadPulseDistance(const uint16_t* durations, uint32_t* data) {
    uint32_t value = 0;
    for (int i = 0; i < PD_BITS; ++i) {
        uint16_t mark = durations[2 + 2 * i];
        if (Distance(mark, PD_MARK) > PD_TOLERANCE) {
            return false;
        }
        uint16_t space = durations[3 + 2 * i];
        if (Distance(space, PD_SPACE_1) < PD_TOLERANCE) {
            value |= (uint32_t)1 << i;
        } else if (Distance(space, PD_SPACE_0) >= PD_TOLERANCE) {
            return false;
        }
    }
    *data = value;
    return true;
}

IrCode IR_DecodeNec(const uint16_t* durations) {
    if (Distance(durations[0], NEC_HEADER_MARK) > NEC_TOLERANCE) {
        return 0;
    }
    uint32_t data;
    IrCode repeat = 0;
    if (Distance(durations[1], NEC_HEADER_SPACE) < NEC_TOLERANCE) {
        // A new frame: a repeat frame after it repeats it only if it was valid.
        necData = 0;
        if (!ReadPulseDistance(durations, &data)) {
            return 0;
        }
    } else if (Distance(durations[1], NEC_REPEAT_SPACE) < NEC_TOLERANCE) {
        data = necData;
        repeat = IR_REPEAT;
    } else {
        return 0;
    }
    // The command's complement; with no valid frame before a repeat frame, both bytes are 0.
    if (Byte(data, 2) != (uint8_t)~Byte(data, 3)) {
        return 0;
    }
    necData = data;
    return IR_TAG_NEC + repeat + ((IrCode)Byte(data, 1) << 16) + ((IrCode)Byte(data, 0) << 8) +
           Byte(data, 2);
}

IrCode IR_DecodeShortHeader(const uint16_t* durations) {
    if (Distance(durations[0], SHORT_HEADER) > SHORT_TOLERANCE ||
        Distance(durations[1], SHORT_HEADER) > SHORT_TOLERANCE) {
        return 0;
    }
    uint32_t data;
    if (!ReadPulseDistance(durations, &data)) {
        return 0;
    }
    IrCode code = IR_TAG_SHORT_HEADER + ((IrCode)Byte(data, 3) << 8) + Byte(data, 2);
    // The protocol repeats the whole frame while a button is held: only the time tells.
    uint32_t now;
    RTOS_GetTicks(&now);
    if (data == shortData && (uint32_t)(now - shortTicks) < SHORT_REPEAT_MS) {
        code |= IR_REPEAT;
    }
    shortData = data;
    shortTicks = now;
    return code;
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
    int bit = RC5_FIRST_BIT;
    uint32_t data = 0;
    for (const uint16_t* d = durations; bit >= 0; ++d) {
        const RC5_STEP* step;
        if (Distance(*d, RC5_HALF_BIT) < RC5_TOLERANCE) {
            step = &kRc5Short[state];
        } else if (Distance(*d, 2 * RC5_HALF_BIT) < RC5_TOLERANCE) {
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
    IrCode code = IR_TAG_RC5 + (data & RC5_DATA_MASK);
    if ((data & RC5_TOGGLE) == (rc5Data & RC5_TOGGLE)) {
        code |= IR_REPEAT;
    }
    rc5Data = data;
    return code;
}
