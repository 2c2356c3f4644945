// Pulse-distance bits, as NEC and the 4.5 ms header protocol send them after their headers: each
// bit a mark of one length and a space whose length tells 0 from 1, least significant bit first.
#pragma once

#include <stdint.h>

struct IR_PULSE_DISTANCE {
    uint16_t mark;      // every bit's mark, in microseconds
    uint16_t space0;    // the space of a 0
    uint16_t space1;    // the space of a 1
    uint16_t tolerance; // a mark may be off by this much; a space by less
    int16_t bits;
};

// The bits of both protocols: a 560 us mark, a 560 us (0) or 1680 us (1) space, 32 bits.
extern const IR_PULSE_DISTANCE irPulseDistance;

// Reads the bits that follow the two header durations. False when a mark or a space is neither
// of its lengths (the list's terminating 0 is neither).
bool IR_ReadPulseDistance(const uint16_t* durations, const IR_PULSE_DISTANCE& timing,
                          uint32_t* data);
