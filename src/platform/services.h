// The IPC@Chip SC12's BIOS, kernel and hardware-API services, each a thin wrapper that loads
// the registers and issues the software interrupt (service number in AH). They hold no state.
#pragma once

#include <stdint.h>

// ---- Real-time kernel (interrupt 0xAD)
void RTOS_Sleep(uint16_t milliseconds);     // AH 0x00, BX = milliseconds
void RTOS_GetTicks(uint32_t* milliseconds); // AH 0x2A, BX:SI = address of the 32-bit count

// ---- BIOS (interrupt 0xA0) and chip identity (interrupt 0x11)
uint16_t BIOS_ChipId(void);                                   // int 0x11: AX = 0x013C on an SC12
uint16_t BIOS_BootstrapVersion(void);                         // AH 0x12
uint16_t BIOS_Version(void);                                  // AH 0x13
void BIOS_Features(uint16_t* ax, uint16_t* bx, uint16_t* dx); // AH 0x16
// AH 0x24: section in BX:SI, key in ES:DI, buffer in DS:DX, size in CX. The buffer receives the
// entry as a NUL-terminated string, empty when chip.ini does not hold it.
void BIOS_ReadChipIni(const char* section, const char* key, char* buffer, uint16_t size);
void BIOS_Service11(uint8_t value); // AH 0x11, AL = value (2 at start-up, 3 at shutdown)

// ---- Hardware API: pins, bus and chip selects (interrupt 0xA2)
void HAL_EnableBus(void);                       // AH 0x80, AL = 1, DX = 0x00FF
void HAL_SetPinMode(uint8_t pin, uint8_t mode); // AH 0x82, AL = mode, DX = 1 << pin
void HAL_EnableChipSelect(uint8_t line);        // AH 0x83, DX = 1 << line
void HAL_SetInterruptPins(uint16_t mask);       // AH 0x85, DX = mask

// Pin modes of the hardware API.
#define HAL_PIN_INPUT 1
#define HAL_PIN_INPUT_PULLUP 2
#define HAL_PIN_INPUT_PULLDOWN 3
#define HAL_PIN_OUTPUT_HIGH 4
#define HAL_PIN_OUTPUT_LOW 5

// ---- Hardware API: timer 0, the backlight pulse (interrupt 0xA1, AL = 0 for timer 0)
void TMR0_SetOnCount(uint16_t count);  // AH 0x85, DX = 3, CX = count
void TMR0_SetOffCount(uint16_t count); // AH 0x8B, DX = 1, CX = count
void TMR0_Start(void);                 // AH 0x86
void TMR0_Stop(void);                  // AH 0x87
