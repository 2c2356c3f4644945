// The controller's DMA channels, PIO registers and chip-select wait states, reached directly
// through the 80186 peripheral control block (no hardware-API call), and short block moves and
// delays on I/O ports.
//
// Channel 0 carries the audio stream from RAM to the decoder's data port; channel 1 copies
// timer 1's count into RAM at every edge of the infrared receiver. A channel argument is 0 or
// 1; any non-zero value selects channel 1.
#pragma once

#include "cpu.h"

#include <stdint.h>

// A DMA transfer descriptor.
struct DMA_DESC {
    uint16_t count;       // transfers (bytes or words, by control bit 0)
    uint16_t control;     // the channel's control word, start bits clear
    uint32_t source;      // a FARPTR when control bit 12 is set, else the I/O port (low half)
    uint32_t destination; // a FARPTR when control bit 15 is set, else the I/O port (low half)
};

// Control word bits.
#define DMA_DEST_MEMORY 0x8000
#define DMA_DEST_DEC 0x4000
#define DMA_DEST_INC 0x2000
#define DMA_SRC_MEMORY 0x1000
#define DMA_SRC_DEC 0x0800
#define DMA_SRC_INC 0x0400
#define DMA_STOP_AT_TC 0x0200
#define DMA_INT_AT_TC 0x0100
#define DMA_SYNC_SOURCE 0x0040
#define DMA_SYNC_DEST 0x0080
#define DMA_PRIORITY 0x0020
#define DMA_TIMER2 0x0010
#define DMA_CHANGE 0x0004
#define DMA_START 0x0002
#define DMA_WORD 0x0001

// Programs the channel from the descriptor and starts it.
void DMA_Start(int channel, const DMA_DESC* desc);
// Stops the channel; its address and count registers keep where it stopped.
void DMA_Stop(int channel);
// The channel's control word, remaining count and current addresses (memory addresses as far
// pointers whose segment is a multiple of 0x1000). A running channel keeps running; one that
// stops at terminal count and is found at count 0 has finished (it is reported and left
// stopped), so a channel started with count 0 (65536 transfers) must not be asked.
void DMA_GetState(int channel, DMA_DESC* desc);
// Connects (true) or disconnects (false) the channel's external request pin (PIO 12 for
// channel 0, PIO 13 for channel 1); a disconnected synchronised transfer pauses.
void DMA_EnableRequest(int channel, bool enable);

// Masked writes of the PIO registers: pins 0..31, one bit each; a pin whose mask bit is set
// takes the value's bit, the others keep theirs.
void PIO_SetData(uint32_t mask, uint32_t value);
void PIO_SetDirection(uint32_t mask, uint32_t value);
void PIO_SetMode(uint32_t mask, uint32_t value);

// Wait states of the peripheral chip selects (clamped to 0..15).
void PCS_SetWaitStates(int n);

// Block moves between consecutive far memory and one I/O port.
void IO_InBytes(uint16_t port, FARPTR destination, uint16_t count);
void IO_InWords(uint16_t port, FARPTR destination, uint16_t count);
void IO_OutBytes(uint16_t port, FARPTR source, uint16_t count);
void IO_OutWords(uint16_t port, FARPTR source, uint16_t count);

// Busy-waits the given number of iterations of a tight loop.
void IO_Delay(uint16_t iterations);

// Prints which PIO register bit belongs to each pin number 0..13 of the hardware API.
void PIO_MapDiagnostic(void);
