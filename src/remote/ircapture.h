// The infrared capture: every edge of the receiver's output raises the request of DMA channel 1,
// which copies timer 1's count (5 counts per microsecond) into the next word of the capture
// buffer. Timer 1 runs through all 65536 counts; its interrupt (type 0x12, every 13.1072 ms)
// finds a frame finished when edges came before but none during the last whole period, decodes
// it, and queues the key code of the learnt code it equals. A code that matches none is kept
// for the learning dialog in lastUnmatchedCode. The handler chains to the one it replaced.
#pragma once

#include "../lib/keys/keycodes.h"
#include "irdecode.h"

#include <stdint.h>

#define IR_CAPTURE_SIZE 1024

// The learnt codes by key code 1 to 28 (entry 0 unused); 0 for a key without a button. The
// interrupt handler reads them: the main task changes them with IR_SetLearnedCode.
extern IrCode learnedCodes[VK_COUNT + 1];
// The last decoded code that matched no learnt code and was no repeat; 0 for none. Written by
// the interrupt handler: the main task takes it with IR_LearnCode or clears it.
extern volatile IrCode lastUnmatchedCode;
// Time stamps written by DMA, then the durations of the frame being decoded.
extern uint16_t captureBuffer[IR_CAPTURE_SIZE];

// Enables the bus and chip select 1, takes over the timer-1 interrupt, starts timer 1 and DMA
// channel 1 and connects the channel's request pin. The decoders and the unmatched code start
// afresh.
void IR_CaptureStart(void);
// Stops timer 1, puts the replaced handler back (if one was taken over) and stops channel 1.
void IR_CaptureStop(void);
// The timer-1 interrupt handler.
void IR_TimerInterrupt(void);
// Turns n time stamps in the buffer into durations in place (dropping those of 10 us or less),
// decodes them and queues the key or keeps the unmatched code.
void IR_DecodeFrame(uint16_t* buffer, uint16_t n);

// Sets the capture's state as at power-on: no learnt codes, no unmatched code, no handler taken
// over, the decoders afresh. The firmware's cold start calls it before anything else runs.
void IR_ColdStart(void);

// Main task, each one step the interrupt handler cannot split:
// stores a learnt code for a key;
void IR_SetLearnedCode(int16_t key, IrCode code);
// moves lastUnmatchedCode, if there is one, into the key's entry and clears it (true then);
bool IR_LearnCode(int16_t key);
// forgets the unmatched code.
void IR_ClearUnmatchedCode(void);
