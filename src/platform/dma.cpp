// DMA channels, PIO registers and chip-select wait states of the 80186 peripheral block.
#include "dma.h"

#include "console.h"
#include "services.h"

// ---- Peripheral control block ports
#define DMA_SRC_LO 0x0
#define DMA_SRC_HI 0x2
#define DMA_DST_LO 0x4
#define DMA_DST_HI 0x6
#define DMA_COUNT 0x8
#define DMA_CONTROL 0xA

#define PIO_MODE0 0xFF70
#define PIO_DIR0 0xFF72
#define PIO_DATA0 0xFF74
#define PIO_MODE1 0xFF76
#define PIO_DIR1 0xFF78
#define PIO_DATA1 0xFF7A

#define PCS_WAIT_PORT 0xFFA4
#define PCS_WAIT_BITS 0x000B

#define DRQ0_PIN 12
#define DRQ1_PIN 13

static uint16_t Port(int channel, uint16_t reg) {
    return (uint16_t)((channel ? 0xFFD0 : 0xFFC0) + reg);
}

// The 20-bit physical address of a far pointer, or a port number, for the address registers.
static uint32_t Address(uint32_t value, bool memory) {
    if (!memory) {
        return value & 0xFFFFu;
    }
    return ((uint32_t)FP_Seg(value) << 4) + FP_Off(value);
}

// An address read back from the registers as a far pointer or port number.
static uint32_t FromRegisters(uint16_t high, uint16_t low, bool memory) {
    if (!memory) {
        return low;
    }
    return FP_Make((uint16_t)(high << 12), low);
}

void DMA_Start(int channel, const DMA_DESC* desc) {
    uint32_t source = Address(desc->source, (desc->control & DMA_SRC_MEMORY) != 0);
    uint32_t destination = Address(desc->destination, (desc->control & DMA_DEST_MEMORY) != 0);
    CPU_OutWord(Port(channel, DMA_CONTROL), DMA_CHANGE);
    CPU_OutWord(Port(channel, DMA_SRC_LO), (uint16_t)source);
    CPU_OutWord(Port(channel, DMA_SRC_HI), (uint16_t)(source >> 16));
    CPU_OutWord(Port(channel, DMA_DST_LO), (uint16_t)destination);
    CPU_OutWord(Port(channel, DMA_DST_HI), (uint16_t)(destination >> 16));
    CPU_OutWord(Port(channel, DMA_COUNT), desc->count);
    CPU_OutWord(Port(channel, DMA_CONTROL), (uint16_t)(desc->control | DMA_CHANGE | DMA_START));
}

void DMA_Stop(int channel) {
    uint16_t control = CPU_InWord(Port(channel, DMA_CONTROL));
    CPU_OutWord(Port(channel, DMA_CONTROL),
                (uint16_t)((control & ~(DMA_CHANGE | DMA_START)) | DMA_CHANGE));
}

void DMA_GetState(int channel, DMA_DESC* desc) {
    uint16_t control = CPU_InWord(Port(channel, DMA_CONTROL));
    uint16_t srcHigh, srcLow, dstHigh, dstLow;
    desc->control = control;
    // Held still while the registers are read.
    CPU_OutWord(Port(channel, DMA_CONTROL),
                (uint16_t)((control & ~(DMA_CHANGE | DMA_START)) | DMA_CHANGE));
    srcHigh = CPU_InWord(Port(channel, DMA_SRC_HI));
    srcLow = CPU_InWord(Port(channel, DMA_SRC_LO));
    dstHigh = CPU_InWord(Port(channel, DMA_DST_HI));
    dstLow = CPU_InWord(Port(channel, DMA_DST_LO));
    desc->count = CPU_InWord(Port(channel, DMA_COUNT));
    desc->source = FromRegisters(srcHigh, srcLow, (control & DMA_SRC_MEMORY) != 0);
    desc->destination = FromRegisters(dstHigh, dstLow, (control & DMA_DEST_MEMORY) != 0);
    // A transfer that reached its terminal count between the first read and the stop has
    // ended: resumed at count 0 it would run on for 65536 more transfers. It is reported as not
    // running and stays stopped.
    if ((control & DMA_START) && (control & DMA_STOP_AT_TC) && desc->count == 0) {
        desc->control = (uint16_t)(control & ~DMA_START);
        return;
    }
    if (control & DMA_START) {
        CPU_OutWord(Port(channel, DMA_CONTROL), (uint16_t)(control | DMA_CHANGE | DMA_START));
    }
}

// One masked write of a pair of PIO registers: the low one (pins 0..15) first.
static void MaskedWrite(uint16_t lowPort, uint16_t highPort, uint32_t mask, uint32_t value) {
    uint16_t m = (uint16_t)mask;
    uint16_t v = CPU_InWord(lowPort);
    CPU_OutWord(lowPort, (uint16_t)((v & ~m) | ((uint16_t)value & m)));
    m = (uint16_t)(mask >> 16);
    v = CPU_InWord(highPort);
    CPU_OutWord(highPort, (uint16_t)((v & ~m) | ((uint16_t)(value >> 16) & m)));
}

void PIO_SetData(uint32_t mask, uint32_t value) {
    MaskedWrite(PIO_DATA0, PIO_DATA1, mask, value);
}

void PIO_SetDirection(uint32_t mask, uint32_t value) {
    MaskedWrite(PIO_DIR0, PIO_DIR1, mask, value);
}

void PIO_SetMode(uint32_t mask, uint32_t value) {
    MaskedWrite(PIO_MODE0, PIO_MODE1, mask, value);
}

void DMA_EnableRequest(int channel, bool enable) {
    uint32_t pin = (uint32_t)1 << (channel ? DRQ1_PIN : DRQ0_PIN);
    if (enable) {
        PIO_SetMode(pin, 0);
        PIO_SetDirection(pin, 0);
    } else {
        PIO_SetDirection(pin, pin);
        PIO_SetMode(pin, 0);
    }
}

void PCS_SetWaitStates(int n) {
    static const uint16_t kBits[16] = {0x0, 0x1, 0x2, 0x3, 0x8, 0x8, 0x9, 0x9,
                                       0xA, 0xA, 0xB, 0xB, 0xB, 0xB, 0xB, 0xB};
    uint16_t v;
    if (n < 0) {
        n = 0;
    } else if (n > 15) {
        n = 15;
    }
    v = CPU_InWord(PCS_WAIT_PORT);
    CPU_OutWord(PCS_WAIT_PORT, (uint16_t)((v & ~PCS_WAIT_BITS) | kBits[n]));
}

void IO_InBytes(uint16_t port, FARPTR destination, uint16_t count) {
    uint8_t* to = CPU_FarBytes(destination, count);
    uint16_t i;
    for (i = 0; i < count; ++i) {
        to[i] = CPU_InByte(port);
    }
}

void IO_InWords(uint16_t port, FARPTR destination, uint16_t count) {
    uint8_t* to = CPU_FarBytes(destination, (uint32_t)count * 2);
    uint16_t i;
    for (i = 0; i < count; ++i) {
        uint16_t w = CPU_InWord(port);
        to[2 * i] = (uint8_t)w;
        to[2 * i + 1] = (uint8_t)(w >> 8);
    }
}

void IO_OutBytes(uint16_t port, FARPTR source, uint16_t count) {
    const uint8_t* from = CPU_FarBytes(source, count);
    uint16_t i;
    for (i = 0; i < count; ++i) {
        CPU_OutByte(port, from[i]);
    }
}

void IO_OutWords(uint16_t port, FARPTR source, uint16_t count) {
    const uint8_t* from = CPU_FarBytes(source, (uint32_t)count * 2);
    uint16_t i;
    for (i = 0; i < count; ++i) {
        CPU_OutWord(port, (uint16_t)(from[2 * i] | (from[2 * i + 1] << 8)));
    }
}

void IO_Delay(uint16_t iterations) {
    CPU_Spin(iterations);
}

static uint32_t Directions(void) {
    uint32_t low = CPU_InWord(PIO_DIR0);
    uint32_t high = CPU_InWord(PIO_DIR1);
    return (high << 16) | low;
}

void PIO_MapDiagnostic(void) {
    uint8_t pin;
    for (pin = 0; pin <= 13; ++pin) {
        uint32_t d1, d2, diff;
        int bit;
        HAL_SetPinMode(pin, HAL_PIN_OUTPUT_LOW);
        d1 = Directions();
        HAL_SetPinMode(pin, pin == 13 ? HAL_PIN_INPUT_PULLDOWN : HAL_PIN_INPUT_PULLUP);
        d2 = Directions();
        diff = d1 ^ d2;
        for (bit = 0; bit < 32; ++bit) {
            if (diff & ((uint32_t)1 << bit)) {
                break;
            }
        }
        CON_Printf("%d -> %d, 0x%08lxL\n", pin, bit, (unsigned long)diff);
    }
}
