#include "vs1001.h"

#include "../../platform/console.h"
#include "../../platform/cost.h"
#include "../../platform/cpu.h"
#include "../../platform/dma.h"
#include "../../platform/services.h"

#include <string.h>

// ---- Wiring
#define VS_SDI_PORT 0x130
#define VS_SDI_CONTROL                                                                             \
    0x1780 // bytes, destination-synchronised, stop and interrupt at TC,
           // source memory incrementing, destination I/O fixed
#define VS_DMA_CHANNEL 0
#define VS_DMA_VECTOR 0x0A

#define PIO_DATA_LOW 0xFF74
#define PIO_DATA_HIGH 0xFF7A
#define VS_XCS 20
#define VS_SO 21
#define VS_SCLK 27
#define VS_SI 28

// Hardware-API pins of the SCI lines and their modes.
#define VS_API_XCS 10
#define VS_API_SCLK 11
#define VS_API_SI 12
#define VS_API_SO 9
#define VS_SDI_CHIP_SELECT 1

#define VS_READ 0x0300
#define VS_WRITE 0x0200
#define VS_SCI_DELAY 5
#define VS_RESET_DELAY 500
#define VS_DOUBLER_BELOW 18432000L
#define VS_CLOCK_DOUBLER 0x8000

// A wait polls the channel about every 0.1 ms (one delay iteration is about 1.1 us).
#define VS_POLL_ITERATIONS 90
#define VS_STALL_POLLS ((uint32_t)VS_STALL_MS * 10)

#define VS_ZERO_BLOCK 256
#define VS_TEST_LENGTH 8
#define VS_TEST_ROUNDS 25

static const uint8_t kSineStart[VS_TEST_LENGTH] = {0x53, 0xEF, 0x6E, 0x3E, 0, 0, 0, 0};
static const uint8_t kSineEnd[VS_TEST_LENGTH] = {0x45, 0x78, 0x69, 0x74, 0, 0, 0, 0};

// ---- Driver state
static uint16_t leftLevel = 255, rightLevel = 255;
static int32_t clockHz;
static bool bass;
static CPU_HANDLER savedVector;
static bool vectorSaved;
// Set by VS_SendAsync in the foreground and read by the interrupt: a transfer is started only
// after both are stored.
static volatile VS_CALLBACK callback;
static volatile int32_t callbackArgument;
// A transfer started whose completion interrupt has not yet run: the channel may have stopped
// at its terminal count while interrupts are masked, its completion still to come.
static volatile bool inFlight;
// A stalled decoder has been reported and no transfer has ended since.
static volatile bool stallReported;

// DMA reads the zero and test blocks, so they live in the controller's memory.
static uint8_t zeroBlock[VS_ZERO_BLOCK];
static uint8_t sineStart[VS_TEST_LENGTH];
static uint8_t sineEnd[VS_TEST_LENGTH];

static FARPTR StaticBlock(uint8_t* object, uint32_t bytes, const uint8_t* contents) {
    FARPTR p = CPU_FarStatic(object, bytes);
    uint8_t* to = CPU_FarBytes(p, bytes);
    if (contents != 0) {
        memcpy(to, contents, bytes);
    } else {
        memset(to, 0, bytes);
    }
    return p;
}

// ---- SCI, by hand on the PIO data registers

static uint16_t DataPort(uint8_t bit) {
    return bit < 16 ? PIO_DATA_LOW : PIO_DATA_HIGH;
}

static void SetLine(uint8_t bit, bool high) {
    CPU_Work(COST_SCI_LINE);
    uint16_t port = DataPort(bit);
    uint16_t mask = (uint16_t)(1u << (bit & 15));
    uint16_t v = CPU_InWord(port);
    CPU_OutWord(port, (uint16_t)(high ? (v | mask) : (v & ~mask)));
}

static bool ReadLine(uint8_t bit) {
    CPU_Work(COST_SCI_LINE);
    return (CPU_InWord(DataPort(bit)) & (1u << (bit & 15))) != 0;
}

// Most significant bit first; the data line is set before the clock rises.
static void ShiftOut(uint16_t word) {
    int i;
    for (i = 15; i >= 0; --i) {
        CPU_Work(COST_SCI_BIT);
        SetLine(VS_SI, ((word >> i) & 1) != 0);
        SetLine(VS_SCLK, true);
        SetLine(VS_SCLK, false);
    }
}

// The decoder's bit stands while the clock is high.
static uint16_t ShiftIn(void) {
    uint16_t word = 0;
    int i;
    for (i = 0; i < 16; ++i) {
        CPU_Work(COST_SCI_BIT);
        SetLine(VS_SCLK, true);
        word = (uint16_t)((word << 1) | (ReadLine(VS_SO) ? 1 : 0));
        SetLine(VS_SCLK, false);
    }
    return word;
}

// SDI pauses for the transaction: no data byte moves while a control word is clocked.
static void BeginTransaction(void) {
    DMA_EnableRequest(VS_DMA_CHANNEL, false);
    SetLine(VS_SCLK, false);
    SetLine(VS_XCS, false);
}

static void EndTransaction(void) {
    SetLine(VS_XCS, true);
    IO_Delay(VS_SCI_DELAY);
    DMA_EnableRequest(VS_DMA_CHANNEL, true);
}

uint16_t VS_ReadSci(uint8_t address) {
    uint16_t value;
    BeginTransaction();
    ShiftOut((uint16_t)(VS_READ | address));
    value = ShiftIn();
    EndTransaction();
    return value;
}

void VS_WriteSci(uint8_t address, uint16_t value) {
    BeginTransaction();
    ShiftOut((uint16_t)(VS_WRITE | address));
    ShiftOut(value);
    EndTransaction();
}

// ---- Settings

void VS_SetVolume(uint16_t left, uint16_t right) {
    leftLevel = left;
    rightLevel = right;
    VS_WriteSci(VS_VOL, (uint16_t)(((255 - left) << 8) | ((255 - right) & 0xFF)));
}

void VS_SetClock(int32_t hz) {
    uint16_t value = (uint16_t)(hz / 2000);
    clockHz = hz;
    if (hz < VS_DOUBLER_BELOW) {
        value |= VS_CLOCK_DOUBLER;
    }
    VS_WriteSci(VS_CLOCKF, value);
}

void VS_SetBass(bool on) {
    uint16_t mode = VS_ReadSci(VS_MODE);
    bass = on;
    if (on) {
        mode |= VS_MODE_BASS;
    } else {
        mode &= (uint16_t)~VS_MODE_BASS;
    }
    VS_WriteSci(VS_MODE, mode);
}

void VS_GetHeader(uint32_t* header) {
    uint16_t low = VS_ReadSci(VS_HDAT0);
    uint16_t high = VS_ReadSci(VS_HDAT1);
    *header = ((uint32_t)high << 16) | low;
}

// ---- SDI by DMA

// The DMA-complete interrupt: the transfer's callback, then the handler it replaced, which
// ends the interrupt. Without one the interrupt is ended here, or DMA 0 and every source
// below it would stay blocked.
static void DmaComplete(void) {
    VS_CALLBACK done = callback;
    inFlight = false;
    stallReported = false;
    if (done != 0) {
        done(callbackArgument);
    }
    if (savedVector != 0) {
        CPU_CallHandler(savedVector);
    } else {
        CPU_OutWord(0xFF22, 0x8000); // non-specific end of interrupt
    }
}

void VS_SendAsync(FARPTR block, uint16_t length, VS_CALLBACK cb, int32_t argument) {
    DMA_DESC desc;
    desc.count = length;
    desc.control = VS_SDI_CONTROL;
    desc.source = block;
    desc.destination = VS_SDI_PORT;
    callback = cb;
    callbackArgument = argument;
    inFlight = true;
    DMA_Start(VS_DMA_CHANNEL, &desc);
    DMA_EnableRequest(VS_DMA_CHANNEL, true);
}

bool VS_IsSending(void) {
    DMA_DESC state;
    DMA_GetState(VS_DMA_CHANNEL, &state);
    return (state.control & DMA_START) != 0 || inFlight;
}

uint16_t VS_Unsent(void) {
    DMA_DESC state;
    DMA_GetState(VS_DMA_CHANNEL, &state);
    return (state.control & DMA_START) ? state.count : 0;
}

// A transfer stopped before its end has no completion to come.
void VS_StopSending(void) {
    uint16_t flags = CPU_DisableInterrupts();
    DMA_Stop(VS_DMA_CHANNEL);
    inFlight = false;
    CPU_RestoreInterrupts(flags);
}

uint16_t VS_Abandon(void) {
    DMA_DESC state;
    uint16_t flags = CPU_DisableInterrupts();
    DMA_GetState(VS_DMA_CHANNEL, &state);
    DMA_Stop(VS_DMA_CHANNEL);
    callback = 0;
    inFlight = false;
    CPU_RestoreInterrupts(flags);
    return (state.control & DMA_START) ? state.count : 0;
}

// A decoder that takes no data is reported once, until a transfer ends again.
static void GiveUp(void) {
    uint16_t unsent = VS_Abandon();
    if (!stallReported) {
        stallReported = true;
        CON_Printf("VS1001 takes no data: transfer stopped after %d ms, %u bytes not sent.\n",
                   VS_STALL_MS, (unsigned)unsent);
    }
}

bool VS_WaitWhileSending(void) {
    DMA_DESC state;
    uint32_t idle = 0;
    uint16_t last;
    DMA_GetState(VS_DMA_CHANNEL, &state);
    last = state.count;
    while (state.control & DMA_START) {
        IO_Delay(VS_POLL_ITERATIONS);
        DMA_GetState(VS_DMA_CHANNEL, &state);
        if (state.count != last) {
            last = state.count;
            idle = 0;
        } else if (++idle >= VS_STALL_POLLS) {
            GiveUp();
            return false;
        }
    }
    stallReported = false;
    return true;
}

int VS_SendBlock(FARPTR block, uint16_t length) {
    VS_SendAsync(block, length, 0, 0);
    return VS_WaitWhileSending() ? 0 : -1;
}

void VS_SendZeros(uint16_t n) {
    FARPTR zeros = StaticBlock(zeroBlock, VS_ZERO_BLOCK, 0);
    while (n > 0) {
        uint16_t k = n < VS_ZERO_BLOCK ? n : VS_ZERO_BLOCK;
        if (VS_SendBlock(zeros, k) != 0) {
            return;
        }
        n = (uint16_t)(n - k);
    }
}

// ---- Start-up, reset, shutdown

void VS_Reset(void) {
    DMA_EnableRequest(VS_DMA_CHANNEL, false);
    VS_WriteSci(VS_MODE, VS_MODE_RESET);
    IO_Delay(VS_RESET_DELAY);
    if (VS_ReadSci(VS_MODE) == VS_MODE_RESET) {
        CON_Printf("OMFG: VS1001 Software reset failed.\n"
                   "The decoder still reports its reset bit set.\n"
                   "It may be unpowered, unclocked or not connected.\n"
                   "Carrying on with the settings restored.\n");
    }
    VS_SetClock(clockHz);
    VS_SetVolume(leftLevel, rightLevel);
    VS_SetBass(bass);
    VS_SendZeros(2);
}

void VS_ColdStart(void) {
    leftLevel = 255;
    rightLevel = 255;
    clockHz = 0;
    bass = false;
    savedVector = 0;
    vectorSaved = false;
    callback = 0;
    callbackArgument = 0;
    inFlight = false;
    stallReported = false;
}

void VS_Init(int32_t clock) {
    CON_Printf("Initializing VS1001...\n");
    HAL_EnableBus();
    HAL_EnableChipSelect(VS_SDI_CHIP_SELECT);
    HAL_SetPinMode(VS_API_XCS, HAL_PIN_OUTPUT_HIGH);
    HAL_SetPinMode(VS_API_SCLK, HAL_PIN_OUTPUT_LOW);
    HAL_SetPinMode(VS_API_SI, HAL_PIN_OUTPUT_LOW);
    HAL_SetPinMode(VS_API_SO, HAL_PIN_INPUT_PULLUP);
    savedVector = CPU_GetVector(VS_DMA_VECTOR);
    vectorSaved = true;
    CPU_SetVector(VS_DMA_VECTOR, DmaComplete);
    leftLevel = 255;
    rightLevel = 255;
    clockHz = clock;
    bass = false;
    inFlight = false;
    stallReported = false;
    VS_Reset();
}

void VS_Close(void) {
    VS_StopSending();
    if (vectorSaved) {
        CPU_SetVector(VS_DMA_VECTOR, savedVector);
        vectorSaved = false;
    }
    CON_Printf("VS1001 closed.\n");
}

// ---- Diagnostics

void VS_TestSdi(void) {
    FARPTR start = StaticBlock(sineStart, VS_TEST_LENGTH, kSineStart);
    FARPTR end = StaticBlock(sineEnd, VS_TEST_LENGTH, kSineEnd);
    int i;
    CON_Printf("Testing SDI interface");
    for (i = 0; i < VS_TEST_ROUNDS; ++i) {
        VS_SendBlock(start, VS_TEST_LENGTH);
        RTOS_Sleep(100);
        VS_SendBlock(end, VS_TEST_LENGTH);
        RTOS_Sleep(100);
        CON_Printf(".");
    }
    CON_Printf(" ok.\n");
}

void VS_TestSci(void) {
    int i;
    CON_Printf("Testing SCI interface");
    for (i = 0; i < VS_TEST_ROUNDS; ++i) {
        VS_SetVolume(0, 0);
        RTOS_Sleep(100);
        VS_SetVolume(255, 255);
        RTOS_Sleep(100);
        CON_Printf(".");
    }
    CON_Printf(" ok.\n");
}

void VS_DumpRegisters(void) {
    static const uint8_t kAddresses[] = {VS_MODE,   VS_STATUS,  VS_CLOCKF,  VS_DECTIME,
                                         VS_AUDATA, VS_HDAT0,   VS_HDAT1,   VS_A1ADDR,
                                         VS_VOL,    VS_A1CTRL0, VS_A1CTRL1, VS_A1CTRL2};
    static const char* const kFormats[] = {
        "  MODE    = %04x\n", "  STATUS  = %04x\n", "  CLOCKF  = %04x\n", "  DECTIME = %04x\n",
        "  AUDATA  = %04x\n", "  HDAT0   = %04x\n", "  HDAT1   = %04x\n", "  A1ADDR  = %04x\n",
        "  VOL     = %04x\n", "  A1CTRL0 = %04x\n", "  A1CTRL1 = %04x\n", "  A1CTRL2 = %04x\n"};
    unsigned i;
    CON_Printf("VS1001 SCI registers ---\n");
    for (i = 0; i < sizeof kAddresses; ++i) {
        CON_Printf(kFormats[i], VS_ReadSci(kAddresses[i]));
    }
}
