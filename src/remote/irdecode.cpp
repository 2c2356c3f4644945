// The protocols the frame decoder knows, in the order it tries them. The decoders run inside the
// timer-1 interrupt handler: no allocation, and each reads at most the first 66 durations of a
// frame. Every test a decoder makes rejects the terminating 0, so none reads past the end of a
// short list.
#include "irdecode.h"

#include "../platform/cost.h"
#include "../platform/cpu.h"

const IR_PROTOCOL irProtocols[] = {
    {IR_TAG_RC5, IR_DecodeRc5, IR_ResetRc5},
    {IR_TAG_NEC, IR_DecodeNec, IR_ResetNec},
    {IR_TAG_SHORT_HEADER, IR_DecodeShortHeader, IR_ResetShortHeader},
};
const int16_t irProtocolCount = (int16_t)(sizeof irProtocols / sizeof irProtocols[0]);

IrCode IR_Decode(const uint16_t* durations) {
    for (int16_t i = 0; i < irProtocolCount; ++i) {
        CPU_Work(COST_IR_DECODER);
        IrCode code = irProtocols[i].decode(durations);
        if (code != 0) {
            return code;
        }
    }
    return 0;
}

void IR_ResetDecoders(void) {
    for (int16_t i = 0; i < irProtocolCount; ++i) {
        irProtocols[i].reset();
    }
}
