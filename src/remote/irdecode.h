// The infrared protocol decoders and the code they produce.
//
// A decoder takes one received frame as a list of durations in microseconds (the time from
// each edge of the receiver's output to the next, the first one starting at the frame's first
// edge), ended by a 0, and returns an IrCode: 0 when the frame is not of its kind. Each decoder
// keeps the data of the last frame it accepted, to tell a held button (a repeat) from a new
// press. The frame decoder of the capture tries them in the order of irProtocols: RC-5, NEC,
// the 4.5 ms header protocol. A further protocol is one more unit with its timing table and one
// more row there.
#pragma once

#include <stdint.h>

// A decoded frame: bit 31 the repeat flag, one protocol tag (bit 30, 28 or 27), data in bits
// 0 to 23. 0 means no frame was recognised; no decoder returns 0 for a frame it accepts.
typedef uint32_t IrCode;

#define IR_REPEAT 0x80000000ul
#define IR_TAG_SHORT_HEADER 0x40000000ul
#define IR_TAG_NEC 0x10000000ul
#define IR_TAG_RC5 0x08000000ul

// RC-5: 14 bits bi-phase, 889 us half bits. Data: address and command (11 bits); a repeat
// when the toggle bit is the one of the last accepted frame.
IrCode IR_DecodeRc5(const uint16_t* durations);
void IR_ResetRc5(void);
// NEC: 9 ms / 4.5 ms header and 32 pulse-distance bits, or the 9 ms / 2.25 ms repeat frame,
// which repeats the last accepted data frame. Data: the two address bytes and the command.
IrCode IR_DecodeNec(const uint16_t* durations);
void IR_ResetNec(void);
// The 4.5 ms / 4.5 ms header with 32 pulse-distance bits. Data: the last two bytes; a repeat
// when the same data came less than 120 ms before (by the kernel's millisecond count).
IrCode IR_DecodeShortHeader(const uint16_t* durations);
void IR_ResetShortHeader(void);

struct IR_PROTOCOL {
    IrCode tag;                                  // the tag of its codes
    IrCode (*decode)(const uint16_t* durations); // 0 when the frame is not of its kind
    void (*reset)(void);                         // forgets the frames accepted so far
};
// The decoders in the order the frame decoder tries them, and how many there are.
extern const IR_PROTOCOL irProtocols[];
extern const int16_t irProtocolCount;

// The first code a decoder makes of the frame, trying them in order; 0 when none takes it.
IrCode IR_Decode(const uint16_t* durations);
// Forgets the frames accepted so far, as at power-on.
void IR_ResetDecoders(void);

// How far a duration is from a nominal one.
static inline uint16_t IR_Distance(uint16_t value, uint16_t target) {
    return value > target ? (uint16_t)(value - target) : (uint16_t)(target - value);
}
