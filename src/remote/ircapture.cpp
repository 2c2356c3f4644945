// The infrared capture by DMA of timer-1 counts and the frame decoder of its interrupt.
//
// All decoding runs inside the timer-1 interrupt handler, with interrupts masked; it shares
// learnedCodes, lastUnmatchedCode and the key queue with the main task, which changes the first
// two only with interrupts masked, so that a 32-bit value is never seen half written and a code
// taken for learning is not replaced between reading and clearing it.
#include "ircapture.h"

#include "../lib/keys/keyqueue.h"
#include "../platform/cost.h"
#include "../platform/cpu.h"
#include "../platform/dma.h"
#include "../platform/services.h"

#define TIMER1_VECTOR 0x12
#define TIMER1_COUNT 0xFF58
#define TIMER1_MAX_A 0xFF5A
#define TIMER1_MODE 0xFF5E
#define TIMER1_STOP 0x4000 // the inhibit bit alone: enable cleared
#define TIMER1_RUN 0xE001  // enable (with inhibit), interrupt at maximum count, continuous

#define PIC_EOI 0xFF22
#define PIC_NONSPECIFIC_EOI 0x8000

#define DMA1_COUNT 0xFFD8
#define IR_DMA_CHANNEL 1
// Destination memory incrementing, source I/O fixed, stop at terminal count, source-
// synchronised, high priority, word transfers, no interrupt.
#define IR_DMA_CONTROL 0xA261

#define IR_COUNTS_PER_US 5
// Shorter durations are glitches of the receiver, not part of the signal.
#define IR_GLITCH_US 10

IrCode learnedCodes[VK_COUNT + 1];
volatile IrCode lastUnmatchedCode;
uint16_t captureBuffer[IR_CAPTURE_SIZE];

static uint16_t previousCount;
static CPU_HANDLER savedHandler;
static FARPTR captureAddress; // where the channel writes the buffer

static void StartChannel(void) {
    DMA_DESC desc;
    desc.count = IR_CAPTURE_SIZE;
    desc.control = IR_DMA_CONTROL;
    desc.source = TIMER1_COUNT;
    desc.destination = captureAddress;
    DMA_Start(IR_DMA_CHANNEL, &desc);
}

void IR_ColdStart(void) {
    for (int16_t key = 0; key <= VK_COUNT; ++key) {
        learnedCodes[key] = 0;
    }
    lastUnmatchedCode = 0;
    previousCount = 0;
    savedHandler = 0;
    captureAddress = 0;
    IR_ResetDecoders();
}

void IR_CaptureStart(void) {
    previousCount = 0;
    lastUnmatchedCode = 0;
    IR_ResetDecoders();
    captureAddress = CPU_FarStatic(captureBuffer, sizeof captureBuffer);

    HAL_EnableBus();
    HAL_EnableChipSelect(1);

    savedHandler = CPU_GetVector(TIMER1_VECTOR);
    CPU_SetVector(TIMER1_VECTOR, IR_TimerInterrupt);

    CPU_OutWord(TIMER1_MODE, TIMER1_STOP);
    CPU_OutWord(TIMER1_MAX_A, 0); // counts through all 65536 values
    CPU_OutWord(TIMER1_COUNT, 0);
    CPU_OutWord(TIMER1_MODE, TIMER1_RUN);

    StartChannel();
    DMA_EnableRequest(IR_DMA_CHANNEL, true);
}

void IR_CaptureStop(void) {
    CPU_OutWord(TIMER1_MODE, TIMER1_STOP);
    if (savedHandler != 0) {
        CPU_SetVector(TIMER1_VECTOR, savedHandler);
        savedHandler = 0;
    }
    DMA_Stop(IR_DMA_CHANNEL);
}

// The channel's words into the buffer. On the chip the channel writes the buffer itself and this
// copies each word onto itself; on a board whose memory is not the program's, it brings them in.
static void FetchStamps(uint16_t n) {
    const uint8_t* bytes = CPU_FarBytes(captureAddress, (uint32_t)n * 2);
    CPU_Work((uint32_t)n * COST_IR_STAMP);
    for (uint16_t i = 0; i < n; ++i) {
        captureBuffer[i] = (uint16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
}

void IR_TimerInterrupt(void) {
    uint16_t remaining = CPU_InWord(DMA1_COUNT);
    // The channel counts down from the buffer's size; a count above it would be no count of
    // this buffer, and is taken as a full one rather than run past the end.
    uint16_t n = remaining > IR_CAPTURE_SIZE ? (uint16_t)IR_CAPTURE_SIZE
                                             : (uint16_t)(IR_CAPTURE_SIZE - remaining);
    if (n == previousCount && n != 0) {
        // A whole timer period without a new edge: the frame is over.
        FetchStamps(n);
        IR_DecodeFrame(captureBuffer, n);
        DMA_DESC desc;
        DMA_GetState(IR_DMA_CHANNEL, &desc);
        desc.count = IR_CAPTURE_SIZE;
        desc.destination = captureAddress;
        DMA_Start(IR_DMA_CHANNEL, &desc);
        // The buffer starts empty again. Remembering the old frame's count instead would take
        // a new frame that has as many edges by the next interrupt for a finished one.
        n = 0;
    }
    previousCount = n;
    if (savedHandler != 0) {
        CPU_CallHandler(savedHandler);
    } else {
        CPU_OutWord(PIC_EOI, PIC_NONSPECIFIC_EOI); // no handler to chain to: end it here
    }
}

void IR_DecodeFrame(uint16_t* buffer, uint16_t n) {
    // Durations in place: each is written at or before the stamps still to be read.
    uint16_t kept = 0;
    CPU_Work((uint32_t)n * COST_IR_DURATION);
    for (uint16_t i = 0; i + 1 < n; ++i) {
        uint16_t d = (uint16_t)((uint16_t)(buffer[i + 1] - buffer[i]) / IR_COUNTS_PER_US);
        if (d > IR_GLITCH_US) {
            buffer[kept++] = d;
        }
    }
    buffer[kept] = 0;

    IrCode code = IR_Decode(buffer);
    if (code == 0) {
        return;
    }
    // A held button is neither a key (not even for a learnt code that carries the repeat flag)
    // nor a code to learn.
    if (code & IR_REPEAT) {
        lastUnmatchedCode = 0;
        return;
    }
    lastUnmatchedCode = code;
    for (int16_t key = 1; key <= VK_COUNT; ++key) {
        CPU_Work(COST_IR_KEY);
        if (learnedCodes[key] == code) {
            lastUnmatchedCode = 0;
            keyQueue.Push(key);
            return;
        }
    }
}

void IR_SetLearnedCode(int16_t key, IrCode code) {
    if (key < 1 || key > VK_COUNT) {
        return;
    }
    uint16_t flags = CPU_DisableInterrupts();
    learnedCodes[key] = code;
    CPU_RestoreInterrupts(flags);
}

bool IR_LearnCode(int16_t key) {
    if (key < 1 || key > VK_COUNT) {
        return false;
    }
    uint16_t flags = CPU_DisableInterrupts();
    IrCode code = lastUnmatchedCode;
    if (code != 0) {
        learnedCodes[key] = code;
        lastUnmatchedCode = 0;
    }
    CPU_RestoreInterrupts(flags);
    return code != 0;
}

void IR_ClearUnmatchedCode(void) {
    uint16_t flags = CPU_DisableInterrupts();
    lastUnmatchedCode = 0;
    CPU_RestoreInterrupts(flags);
}
