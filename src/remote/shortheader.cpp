// The decoder of the 4.5 ms header protocol: a 4.5 ms mark and a 4.5 ms space, then 32
// pulse-distance bits with no check byte. A held button repeats the whole frame, so only the time
// since the same data came tells a repeat from a new press.
#include "../platform/services.h"
#include "irdecode.h"
#include "pulsedistance.h"

struct SHORT_HEADER_TIMING {
    uint16_t headerMark;
    uint16_t headerSpace;
    uint16_t tolerance; // both may be off by this much
    uint16_t repeatMs;  // the same data sooner than this after the last is the button held
};
static const SHORT_HEADER_TIMING kShortHeader = {4480, 4480, 280, 120};

// The data and the millisecond count of the last accepted frame.
static uint32_t shortData;
static uint32_t shortTicks;

void IR_ResetShortHeader(void) {
    shortData = 0;
    shortTicks = 0;
}

IrCode IR_DecodeShortHeader(const uint16_t* durations) {
    if (IR_Distance(durations[0], kShortHeader.headerMark) > kShortHeader.tolerance ||
        IR_Distance(durations[1], kShortHeader.headerSpace) > kShortHeader.tolerance) {
        return 0;
    }
    uint32_t data;
    if (!IR_ReadPulseDistance(durations, irPulseDistance, &data)) {
        return 0;
    }
    IrCode code = IR_TAG_SHORT_HEADER + (((data >> 24) & 0xFF) << 8) + ((data >> 16) & 0xFF);
    uint32_t now;
    RTOS_GetTicks(&now);
    if (data == shortData && (uint32_t)(now - shortTicks) < kShortHeader.repeatMs) {
        code |= IR_REPEAT;
    }
    shortData = data;
    shortTicks = now;
    return code;
}
