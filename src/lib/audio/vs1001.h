// The VS1001 MPEG audio decoder: its control port (SCI), clocked by hand on four PIO lines,
// and its data port (SDI), fed by DMA channel 0 at the pace of the decoder's data request.
//
// SCI lines by PIO bit: 20 chip select (active low), 21 data from the decoder, 27 clock, 28
// data to the decoder. SDI: each write to port 0x130 (chip select 1) hands one byte to the
// decoder; its data request drives the request input of channel 0 (PIO 12).
//
// One transfer to SDI is in flight at a time. A wait for one (VS_SendBlock, VS_SendZeros,
// VS_Reset) lasts as long as the decoder keeps taking bytes; a decoder that takes none for
// VS_STALL_MS milliseconds is given up on: channel 0 is stopped, the console says so once, and
// the wait returns.
#pragma once

#include "../../platform/cpu.h"

#include <stdint.h>

// SCI register addresses.
#define VS_MODE 0
#define VS_STATUS 1
#define VS_CLOCKF 3
#define VS_DECTIME 4
#define VS_AUDATA 5
#define VS_HDAT0 8
#define VS_HDAT1 9
#define VS_A1ADDR 10
#define VS_VOL 11
#define VS_A1CTRL0 12
#define VS_A1CTRL1 13
#define VS_A1CTRL2 14

// The decoder's input FIFO: what it has taken from SDI and not yet decoded.
#define VS_FIFO_BYTES 2048

// MODE bits.
#define VS_MODE_RESET 0x0004
#define VS_MODE_BASS 0x0080

// Longest time without a byte taken before a wait gives up. A decoder that still requests data
// frees room at least once per decoded frame (at most 144 ms: 1152 samples at 8 kHz).
#define VS_STALL_MS 500

// Called from the DMA-complete interrupt with the argument given to VS_SendAsync.
typedef void (*VS_CALLBACK)(int32_t argument);

// Configures the pins and the bus, installs the DMA-complete handler and resets the decoder.
// The driver's state as at power-on: no vector saved, no transfer under way, levels and clock as
// before the first VS_Init.
void VS_ColdStart(void);
void VS_Init(int32_t clock);
// Stops SDI transfers and puts the previous DMA-complete handler back.
void VS_Close(void);
// Software reset; then clock, volume and bass as last set, and two zero bytes on SDI.
void VS_Reset(void);

uint16_t VS_ReadSci(uint8_t address);
void VS_WriteSci(uint8_t address, uint16_t value);

// Levels 0..255 per channel, 255 the loudest.
void VS_SetVolume(uint16_t left, uint16_t right);
void VS_SetClock(int32_t hz);
void VS_SetBass(bool on);

// The header of the frame being decoded: HDAT1 in the high half, HDAT0 in the low half.
void VS_GetHeader(uint32_t* header);

// Starts one transfer of length bytes (1..65535) from the block to SDI and returns at once;
// the DMA-complete interrupt then calls the callback (if not null) with the argument.
void VS_SendAsync(FARPTR block, uint16_t length, VS_CALLBACK callback, int32_t argument);
// True while a transfer is under way: channel 0 runs, or it has reached its terminal count and
// the completion interrupt (held off while interrupts are masked) has not yet run. A new
// transfer started before that completion would be completed by it.
bool VS_IsSending(void);
// Waits while channel 0 runs and the decoder keeps taking bytes. Returns false when it gave up
// on a stalled decoder (channel 0 stopped, reported).
bool VS_WaitWhileSending(void);
// A transfer without a callback, waited for; 0 when it was sent, -1 when the decoder stalled.
int VS_SendBlock(FARPTR block, uint16_t length);
// n zero bytes to SDI, waited for (stops at a stalled decoder).
void VS_SendZeros(uint16_t n);
// Bytes of the transfer under way that the decoder has not taken yet (0 when none runs).
uint16_t VS_Unsent(void);
// Stops channel 0 where it is.
void VS_StopSending(void);
// Stops channel 0 and drops the transfer's callback, with interrupts masked, so that a
// completion already pending accounts nothing; returns the bytes not sent.
uint16_t VS_Abandon(void);

// Console diagnostics.
void VS_TestSdi(void);
void VS_TestSci(void);
void VS_DumpRegisters(void);
