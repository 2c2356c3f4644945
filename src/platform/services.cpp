// The IPC@Chip SC12's BIOS, kernel and hardware-API services: each wrapper loads the registers
// and issues the software interrupt with the service number in AH.
//
// Services that reach a string or a result variable by a far pointer get far memory of the
// program's own static data, so that no call depends on the far heap: the chip.ini read copies
// section and key into one static far block (and the entry back out of it); the millisecond
// count is received in a static far variable, so that the timer-1 interrupt handler can ask
// for it without allocating anything.
#include "services.h"

#include "cpu.h"

#include <string.h>

#define INT_CHIP_ID 0x11
#define INT_BIOS 0xA0
#define INT_TIMER 0xA1
#define INT_HAL 0xA2
#define INT_KERNEL 0xAD

static void Call(uint8_t number, CPU_REGS* regs) {
    CPU_Interrupt(number, regs);
}

static void Clear(CPU_REGS* regs) {
    memset(regs, 0, sizeof *regs);
}

// ---- Real-time kernel

void RTOS_Sleep(uint16_t milliseconds) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x00, 0);
    regs.bx = milliseconds;
    Call(INT_KERNEL, &regs);
}

// The kernel writes the count here; only this wrapper uses it.
static uint32_t tickCount;

void RTOS_GetTicks(uint32_t* milliseconds) {
    FARPTR count = CPU_FarStatic(&tickCount, sizeof tickCount);
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x2A, 0);
    regs.bx = FP_Seg(count);
    regs.si = FP_Off(count);
    // The task and the timer-1 handler share the variable: the handler must not write it
    // between the service and the read below.
    uint16_t flags = CPU_DisableInterrupts();
    Call(INT_KERNEL, &regs);
    const uint8_t* bytes = CPU_FarBytes(count, 4);
    uint32_t value = (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) |
                     ((uint32_t)bytes[3] << 24);
    CPU_RestoreInterrupts(flags);
    if (milliseconds != NULL) {
        *milliseconds = value;
    }
}

// ---- BIOS and chip identity

uint16_t BIOS_ChipId(void) {
    CPU_REGS regs;
    Clear(&regs);
    Call(INT_CHIP_ID, &regs);
    return regs.ax;
}

uint16_t BIOS_BootstrapVersion(void) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x12, 0);
    Call(INT_BIOS, &regs);
    return regs.ax;
}

uint16_t BIOS_Version(void) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x13, 0);
    Call(INT_BIOS, &regs);
    return regs.ax;
}

void BIOS_Features(uint16_t* ax, uint16_t* bx, uint16_t* dx) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x16, 0);
    Call(INT_BIOS, &regs);
    if (ax != NULL) {
        *ax = regs.ax;
    }
    if (bx != NULL) {
        *bx = regs.bx;
    }
    if (dx != NULL) {
        *dx = regs.dx;
    }
}

// Copies a NUL-terminated string into far memory at p.
static void PutFarString(FARPTR p, const char* text, uint32_t length) {
    uint8_t* to = CPU_FarBytes(p, length + 1);
    memcpy(to, text, length);
    to[length] = 0;
}

// Section, key and the service's buffer of a chip.ini read, one after the other. A chip.ini
// line is far shorter; an entry longer than what is left after section and key is cut as a
// smaller buffer would cut it.
#define CHIPINI_BLOCK_SIZE 256
static uint8_t chipIniBlock[CHIPINI_BLOCK_SIZE];

void BIOS_ReadChipIni(const char* section, const char* key, char* buffer, uint16_t size) {
    if (buffer == NULL || size == 0) {
        return;
    }
    buffer[0] = '\0';
    if (section == NULL || key == NULL) {
        return;
    }
    uint32_t sectionLength = (uint32_t)strlen(section);
    uint32_t keyLength = (uint32_t)strlen(key);
    uint32_t names = sectionLength + 1 + keyLength + 1;
    if (names >= CHIPINI_BLOCK_SIZE) {
        return; // no such section or key in any chip.ini
    }
    uint16_t serviceSize = (uint16_t)(CHIPINI_BLOCK_SIZE - names);
    if (serviceSize > size) {
        serviceSize = size;
    }
    // Each part gets its own normalised pointer, so that every offset stays small.
    FARPTR block = CPU_FarStatic(chipIniBlock, sizeof chipIniBlock);
    uint32_t base = FP_Linear(block);
    FARPTR farSection = block;
    FARPTR farKey = FP_FromLinear(base + sectionLength + 1);
    FARPTR farBuffer = FP_FromLinear(base + names);
    PutFarString(farSection, section, sectionLength);
    PutFarString(farKey, key, keyLength);
    CPU_FarBytes(farBuffer, 1)[0] = 0;

    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x24, 0);
    regs.bx = FP_Seg(farSection);
    regs.si = FP_Off(farSection);
    regs.es = FP_Seg(farKey);
    regs.di = FP_Off(farKey);
    regs.ds = FP_Seg(farBuffer);
    regs.dx = FP_Off(farBuffer);
    regs.cx = serviceSize;
    Call(INT_BIOS, &regs);

    const char* entry = (const char*)CPU_FarBytes(farBuffer, serviceSize);
    uint16_t n = 0;
    while (n + 1 < serviceSize && entry[n] != '\0') {
        buffer[n] = entry[n];
        ++n;
    }
    buffer[n] = '\0';
}

void BIOS_Service11(uint8_t value) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x11, value);
    Call(INT_BIOS, &regs);
}

// ---- Hardware API: pins, bus and chip selects

void HAL_EnableBus(void) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x80, 1);
    regs.dx = 0x00FF;
    Call(INT_HAL, &regs);
}

void HAL_SetPinMode(uint8_t pin, uint8_t mode) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x82, mode);
    regs.dx = pin < 16 ? (uint16_t)(1u << pin) : 0;
    Call(INT_HAL, &regs);
}

void HAL_EnableChipSelect(uint8_t line) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x83, 0);
    regs.dx = line < 16 ? (uint16_t)(1u << line) : 0;
    Call(INT_HAL, &regs);
}

void HAL_SetInterruptPins(uint16_t mask) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x85, 0);
    regs.dx = mask;
    Call(INT_HAL, &regs);
}

// ---- Hardware API: timer 0 (AL = 0 selects timer 0)

void TMR0_SetOnCount(uint16_t count) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x85, 0);
    regs.dx = 3;
    regs.cx = count;
    Call(INT_TIMER, &regs);
}

void TMR0_SetOffCount(uint16_t count) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x8B, 0);
    regs.dx = 1;
    regs.cx = count;
    Call(INT_TIMER, &regs);
}

void TMR0_Start(void) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x86, 0);
    Call(INT_TIMER, &regs);
}

void TMR0_Stop(void) {
    CPU_REGS regs;
    Clear(&regs);
    regs.ax = CPU_MakeWord(0x87, 0);
    Call(INT_TIMER, &regs);
}
