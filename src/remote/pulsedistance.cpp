#include "pulsedistance.h"

#include "irdecode.h"

#include "../platform/cost.h"
#include "../platform/cpu.h"

const IR_PULSE_DISTANCE irPulseDistance = {560, 560, 1680, 280, 32};

bool IR_ReadPulseDistance(const uint16_t* durations, const IR_PULSE_DISTANCE& timing,
                          uint32_t* data) {
    uint32_t value = 0;
    for (int16_t i = 0; i < timing.bits; ++i) {
        CPU_Work(COST_IR_BIT);
        uint16_t mark = durations[2 + 2 * i];
        if (IR_Distance(mark, timing.mark) > timing.tolerance) {
            return false;
        }
        uint16_t space = durations[3 + 2 * i];
        if (IR_Distance(space, timing.space1) < timing.tolerance) {
            value |= (uint32_t)1 << i;
        } else if (IR_Distance(space, timing.space0) >= timing.tolerance) {
            return false;
        }
    }
    *data = value;
    return true;
}
