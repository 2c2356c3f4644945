// The stream buffer: one ring of up to 64 KB in far memory between the file being played and
// the decoder. The foreground fills it in place (BUF_GetRegion at the write position, read the
// file into the one or two pieces, BUF_Commit); the drain empties it into the decoder, one DMA
// chunk of at most 2048 bytes at a time, each chunk's completion interrupt starting the next.
// The drain waits by itself when the ring runs empty and starts again once a commit brings the
// fill to the threshold.
//
// Bytes of the chunk in flight still count in the fill and still lie at the read position
// until their chunk completes. The fill and the positions change in the interrupt: the
// foreground reads and updates them with interrupts masked.
//
// Without a block (BUF_Init got none) the size is 0: every operation is harmless, the regions
// are empty and nothing is sent.
#pragma once

#include "../../platform/cpu.h"

#include <stdint.h>

// Drain states.
#define BUF_IDLE 0     // no chunk in flight, the drain is not wanted
#define BUF_STOPPING 1 // a stop was asked for while a chunk was in flight
#define BUF_RUNNING 2  // a chunk is in flight; its completion starts the next
#define BUF_WAITING 3  // wanted, but the ring ran empty: a commit up to the threshold restarts it

#define BUF_CHUNK 2048

// Allocates the largest block from start down to min in steps of 16 KB; returns its size, or
// 0 when none could be had. Prints "BUF_Init: " and the outcome.
int32_t BUF_Init(int32_t min, int32_t start);
// Forgets any block and transfer as at power-on (the block is not released: the heap it came
// from is gone). The firmware's cold start calls it before anything runs.
void BUF_ColdStart(void);
// Stops the drain and releases the block. Channel 0 must be stopped first (VS_Close).
void BUF_Free(void);

int32_t BUF_GetSize(void);
int32_t BUF_GetFill(void);
int32_t BUF_GetFree(void);
// The bytes held that the decoder has not taken yet: the fill less what the chunk in flight
// has sent so far.
int32_t BUF_GetHeld(void);
uint16_t BUF_GetState(void);
void BUF_SetThreshold(int32_t n);
// The read and write positions; either pointer may be null.
void BUF_GetPositions(int32_t* read, int32_t* write);
// The region of length bytes (at most the size) at position (-1: the write position), as a
// first piece and, when both second outputs are given, the piece that wraps to the block's
// start (null and 0 when it does not wrap).
void BUF_GetRegion(int32_t position, int32_t length, FARPTR* first, int32_t* firstLength,
                   FARPTR* second, int32_t* secondLength);
// Accounts n bytes written at the write position; a fill beyond the size ends the program.
void BUF_Commit(int32_t n);
// Copies up to n bytes (as many as are free) into the ring; returns how many.
uint16_t BUF_Write(const uint8_t* source, uint16_t n);

void BUF_Start(void);
// Asks the drain to stop; a chunk in flight completes.
void BUF_Stop(void);
// Stops the drain, waits for the chunk in flight (or gives up on a decoder that takes no data)
// and empties the ring.
void BUF_Flush(void);
// Stops the drain at once, dropping what the chunk in flight has not sent yet, and empties the
// ring: for when the decoder is reset next, so that nothing waits for it to take a chunk it is
// about to forget (up to 2 s of playing time at 8 kbit/s).
void BUF_Discard(void);
// Starts the drain and sleeps until everything has been sent.
void BUF_Drain(void);
// The completion of a chunk of n bytes, from the DMA-complete interrupt.
void BUF_DmaDone(int32_t n);
