#include "mpbuf.h"

#include "../../platform/console.h"
#include "../../platform/cost.h"
#include "../../platform/cpu.h"
#include "../../platform/dma.h"
#include "../../platform/services.h"
#include "../helper/assert.h"
#include "vs1001.h"

#include <string.h>

#define BUF_STEP 0x4000
#define BUF_DEFAULT_THRESHOLD 2048
// After its last byte, a chunk's completion interrupt comes at the next chance; this many
// polls (a few milliseconds) without it mean it will not come.
#define BUF_COMPLETION_POLLS 50
#define BUF_POLL_ITERATIONS 90

static FARPTR block;
static uint32_t blockLinear;
static int32_t size;
static int32_t readPos;
static int32_t fill;
// Written by the interrupt and spun on by BUF_Flush.
static volatile uint16_t state = BUF_IDLE;
static int32_t threshold = BUF_DEFAULT_THRESHOLD;
// The length of the chunk in flight, 0 when none is.
static int32_t chunk;

// A pointer to byte p of the block: the block may exceed 64 KB, so it is formed from the
// physical address.
static FARPTR At(int32_t p) {
    return FP_FromLinear(blockLinear + (uint32_t)p);
}

int32_t BUF_Init(int32_t min, int32_t start) {
    int32_t n;
    CON_Printf("BUF_Init: ");
    block = 0;
    for (n = start; n >= min && n > 0; n -= BUF_STEP) {
        block = CPU_FarAlloc((uint32_t)n);
        if (block != 0) {
            break;
        }
    }
    if (block != 0) {
        size = n;
        blockLinear = FP_Linear(block);
        CON_Printf("allocated %ldkb at %04X:%04X.\n", (long)(size / 1024), FP_Seg(block),
                   FP_Off(block));
    } else {
        size = 0;
        blockLinear = 0;
        CON_Printf("couldn't allocate at least %ld bytes.\n", (long)min);
    }
    state = BUF_IDLE;
    readPos = 0;
    fill = 0;
    chunk = 0;
    threshold = BUF_DEFAULT_THRESHOLD;
    return size;
}

void BUF_ColdStart(void) {
    block = 0;
    blockLinear = 0;
    size = 0;
    readPos = 0;
    fill = 0;
    chunk = 0;
    state = BUF_IDLE;
    threshold = BUF_DEFAULT_THRESHOLD;
}

void BUF_Free(void) {
    BUF_Stop();
    if (block != 0) {
        CPU_FarFree(block);
    }
    block = 0;
    blockLinear = 0;
    size = 0;
    readPos = 0;
    fill = 0;
    chunk = 0;
}

int32_t BUF_GetSize(void) {
    return size;
}

int32_t BUF_GetFill(void) {
    uint16_t flags = CPU_DisableInterrupts();
    int32_t n = fill;
    CPU_RestoreInterrupts(flags);
    return n;
}

int32_t BUF_GetFree(void) {
    return size - BUF_GetFill();
}

int32_t BUF_GetHeld(void) {
    uint16_t flags = CPU_DisableInterrupts();
    int32_t n = fill;
    if (chunk > 0) {
        n -= chunk - (int32_t)VS_Unsent();
    }
    CPU_RestoreInterrupts(flags);
    return n;
}

uint16_t BUF_GetState(void) {
    return state;
}

void BUF_SetThreshold(int32_t n) {
    threshold = n;
}

void BUF_GetPositions(int32_t* read, int32_t* write) {
    uint16_t flags = CPU_DisableInterrupts();
    int32_t r = readPos, f = fill;
    CPU_RestoreInterrupts(flags);
    if (read != 0) {
        *read = r;
    }
    if (write != 0) {
        *write = size > 0 ? (r + f) % size : 0;
    }
}

void BUF_GetRegion(int32_t position, int32_t length, FARPTR* first, int32_t* firstLength,
                   FARPTR* second, int32_t* secondLength) {
    const bool both = second != 0 && secondLength != 0;
    if (size <= 0) {
        *first = 0;
        *firstLength = 0;
        if (both) {
            *second = 0;
            *secondLength = 0;
        }
        return;
    }
    if (position == -1) {
        BUF_GetPositions(0, &position);
    }
    position %= size;
    if (position < 0) {
        position += size;
    }
    if (length > size) {
        length = size;
    }
    if (length < 0) {
        length = 0;
    }
    *first = At(position);
    *firstLength = size - position < length ? size - position : length;
    if (both) {
        if (*firstLength < length) {
            *second = At(0);
            *secondLength = length - *firstLength;
        } else {
            *second = 0;
            *secondLength = 0;
        }
    }
}

void BUF_Commit(int32_t n) {
    uint16_t flags = CPU_DisableInterrupts();
    fill += n;
    bool ok = fill <= size;
    int32_t now = fill;
    CPU_RestoreInterrupts(flags);
    // The report's source name and line are the system's own text, not this file's lines.
    ASSERT_CHECK(ok, "ok", "src\\lib\\audio\\mpbuf", 232);
    if (state == BUF_WAITING && now >= threshold) {
        BUF_Start();
    }
}

uint16_t BUF_Write(const uint8_t* source, uint16_t n) {
    FARPTR first, second;
    int32_t firstLength, secondLength;
    int32_t room = BUF_GetFree();
    if ((int32_t)n > room) {
        n = (uint16_t)(room > 0 ? room : 0);
    }
    BUF_GetRegion(-1, n, &first, &firstLength, &second, &secondLength);
    if (firstLength > 0) {
        CPU_Work(COST_MEMORY_CALL + (uint32_t)firstLength * COST_COPY_BYTE);
        memcpy(CPU_FarBytes(first, (uint32_t)firstLength), source, (size_t)firstLength);
    }
    if (secondLength > 0) {
        CPU_Work(COST_MEMORY_CALL + (uint32_t)secondLength * COST_COPY_BYTE);
        memcpy(CPU_FarBytes(second, (uint32_t)secondLength), source + firstLength,
               (size_t)secondLength);
    }
    BUF_Commit(firstLength + secondLength);
    return (uint16_t)(firstLength + secondLength);
}

// The test of the channel and the change of state are one step: a completion between them
// would otherwise leave the state RUNNING with no chunk in flight. In the interrupt, where it
// also runs, interrupts are masked already.
void BUF_Start(void) {
    uint16_t flags = CPU_DisableInterrupts();
    if (fill == 0 || size <= 0) {
        state = BUF_WAITING;
    } else if (VS_IsSending()) {
        state = BUF_RUNNING;
    } else {
        FARPTR piece;
        int32_t length;
        BUF_GetRegion(readPos, fill < BUF_CHUNK ? fill : BUF_CHUNK, &piece, &length, 0, 0);
        chunk = length;
        VS_SendAsync(piece, (uint16_t)length, BUF_DmaDone, length);
        state = BUF_RUNNING;
    }
    CPU_RestoreInterrupts(flags);
}

void BUF_DmaDone(int32_t n) {
    chunk = 0;
    if (size > 0) {
        readPos = (readPos + n) % size;
        fill -= n;
    }
    if (state == BUF_STOPPING) {
        state = BUF_IDLE;
    }
    if (state == BUF_RUNNING) {
        BUF_Start();
    }
}

void BUF_Stop(void) {
    uint16_t flags = CPU_DisableInterrupts();
    if (state == BUF_WAITING) {
        state = BUF_IDLE;
    } else if (state == BUF_RUNNING) {
        state = BUF_STOPPING;
    }
    CPU_RestoreInterrupts(flags);
}

// The chunk in flight completes in the interrupt, which sets BUF_IDLE. A decoder that takes no
// data never completes it: the driver's wait gives up, stops the channel and drops the pending
// completion, and the buffer is emptied all the same.
void BUF_Flush(void) {
    uint16_t polls = 0;
    BUF_Stop();
    while (state != BUF_IDLE) {
        if (!VS_WaitWhileSending()) {
            state = BUF_IDLE;
            break;
        }
        if (state != BUF_IDLE) {
            if (++polls > BUF_COMPLETION_POLLS) {
                VS_Abandon();
                state = BUF_IDLE;
                break;
            }
            IO_Delay(BUF_POLL_ITERATIONS);
        }
    }
    uint16_t flags = CPU_DisableInterrupts();
    fill = 0;
    readPos = 0;
    chunk = 0;
    CPU_RestoreInterrupts(flags);
}

void BUF_Discard(void) {
    uint16_t flags = CPU_DisableInterrupts();
    if (state == BUF_RUNNING || state == BUF_STOPPING) {
        VS_Abandon(); // its completion, if pending already, accounts nothing
    }
    state = BUF_IDLE;
    fill = 0;
    readPos = 0;
    chunk = 0;
    CPU_RestoreInterrupts(flags);
}

void BUF_Drain(void) {
    BUF_Start();
    while (state != BUF_WAITING) {
        RTOS_Sleep(10);
    }
    BUF_Stop();
}
