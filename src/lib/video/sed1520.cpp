#include "sed1520.h"

#include "../../platform/console.h"
#include "../../platform/cost.h"
#include "../../platform/cpu.h"
#include "../../platform/services.h"

#include <string.h>

// SED1520 commands.
#define SED_RESET 0xE2
#define SED_STATIC_OFF 0xA4
#define SED_STATIC_ON 0xA5
#define SED_DISPLAY_ON 0xAF
#define SED_DISPLAY_OFF 0xAE
#define SED_PAGE 0xB8
#define SED_COLUMN 0x00

// The chip selects of the two halves and the hardware-API pins the driver releases at the end.
#define LCD_CS_RIGHT 5
#define LCD_CS_LEFT 6
#define LCD_PIN_BACKLIGHT 13
#define LCD_PIN_PCS6 2
#define LCD_PIN_PCS5 3

// Backlight period in timer counts and the least on and off time.
#define LCD_PERIOD 1250
#define LCD_MIN_ON 50
#define LCD_MIN_OFF 10

static uint8_t lcdBuffer[LCD_BUFFER_SIZE];

// A command goes to the right controller first, then to the left one.
static void LCD_Command(uint8_t command) {
    CPU_OutByte(LCD_RIGHT_COMMAND, command);
    CPU_OutByte(LCD_LEFT_COMMAND, command);
}

void LCD_Init(void) {
    CON_Printf("initializing SED1520 LCD...\n");
    HAL_EnableBus();
    HAL_EnableChipSelect(LCD_CS_RIGHT);
    HAL_EnableChipSelect(LCD_CS_LEFT);
    HAL_SetInterruptPins(3);
    LCD_SetBacklight(255);
    LCD_Command(SED_RESET);
    LCD_Command(SED_STATIC_OFF);
    LCD_Command(SED_DISPLAY_ON);
    LCD_ClearBuffer();
    LCD_Update();
}

void LCD_Close(void) {
    LCD_Command(SED_STATIC_ON);
    LCD_Command(SED_DISPLAY_OFF);
    TMR0_Stop();
    HAL_SetPinMode(LCD_PIN_BACKLIGHT, HAL_PIN_INPUT_PULLDOWN);
    HAL_SetPinMode(LCD_PIN_PCS6, HAL_PIN_INPUT_PULLUP);
    HAL_SetPinMode(LCD_PIN_PCS5, HAL_PIN_INPUT_PULLUP);
}

void LCD_Update(void) {
    const int half = LCD_WIDTH / 2;
    for (int page = 0; page < LCD_BANDS; ++page) {
        const uint8_t* band = lcdBuffer + page * LCD_WIDTH;
        CPU_Work(COST_LCD_PAGE + LCD_WIDTH * COST_LCD_BYTE);
        CPU_OutByte(LCD_LEFT_COMMAND, SED_COLUMN);
        CPU_OutByte(LCD_LEFT_COMMAND, (uint8_t)(SED_PAGE + page));
        CPU_OutByte(LCD_RIGHT_COMMAND, SED_COLUMN);
        CPU_OutByte(LCD_RIGHT_COMMAND, (uint8_t)(SED_PAGE + page));
        for (int j = 0; j < half; ++j) {
            CPU_OutByte(LCD_LEFT_DATA, band[j]);
            CPU_OutByte(LCD_RIGHT_DATA, band[half + j]);
        }
    }
}

void LCD_ClearBuffer(void) {
    CPU_Work(COST_MEMORY_CALL + sizeof lcdBuffer * COST_FILL_BYTE);
    memset(lcdBuffer, 0, sizeof lcdBuffer);
}

uint8_t* LCD_FrameBuffer(void) {
    return lcdBuffer;
}

void LCD_SetBacklight(int16_t level) {
    if (level < 0) {
        level = 0;
    } else if (level > 255) {
        level = 255;
    }
    int32_t q = (int32_t)level * LCD_PERIOD / 255;
    int32_t on = q < LCD_MIN_ON ? LCD_MIN_ON : q;
    int32_t off = LCD_PERIOD - q < LCD_MIN_OFF ? LCD_MIN_OFF : LCD_PERIOD - q;
    TMR0_SetOnCount((uint16_t)on);
    TMR0_SetOffCount((uint16_t)off);
    TMR0_Start();
}
