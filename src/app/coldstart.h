// The firmware's cold start.
#pragma once

// Every module's state as at power-on, whatever an earlier run in this memory left (a key in
// the queue, learnt codes, a half-received frame, a list, a ring that was draining, a saved
// interrupt vector, the repeat mode, pointers to objects long gone). On the chip the loader
// starts each run from fresh memory; this makes every start of the program in the same memory
// (a power cycle, a run stopped half way) the same. Called first by the entry function.
void APP_ColdStart(void);
