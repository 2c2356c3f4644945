// The NEC decoder: a 9 ms mark, then a 4.5 ms space and 32 pulse-distance bits (address, its
// complement or a second address byte, command, its complement), or a 2.25 ms space alone: the
// repeat frame of a held button, which repeats the last valid data frame.
#include "irdecode.h"
#include "pulsedistance.h"

struct NEC_TIMING {
    uint16_t headerMark;
    uint16_t dataSpace;   // the header's space before data bits
    uint16_t repeatSpace; // the header's space of a repeat frame
    uint16_t tolerance;   // the mark may be off by this much; a space by less
};
static const NEC_TIMING kNec = {8960, 4480, 2240, 280};

// The data bits of the last valid data frame; 0 while there is none.
static uint32_t necData;

void IR_ResetNec(void) {
    necData = 0;
}

static uint8_t Byte(uint32_t data, int n) {
    return (uint8_t)(data >> (8 * n));
}

IrCode IR_DecodeNec(const uint16_t* durations) {
    if (IR_Distance(durations[0], kNec.headerMark) > kNec.tolerance) {
        return 0;
    }
    uint32_t data;
    IrCode repeat = 0;
    if (IR_Distance(durations[1], kNec.dataSpace) < kNec.tolerance) {
        // A new frame: a repeat frame after it repeats it only if it was valid.
        necData = 0;
        if (!IR_ReadPulseDistance(durations, irPulseDistance, &data)) {
            return 0;
        }
    } else if (IR_Distance(durations[1], kNec.repeatSpace) < kNec.tolerance) {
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
