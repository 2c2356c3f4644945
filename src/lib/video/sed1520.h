// The driver of the LCD module: 122 x 32 pixels on two SED1520 controllers of 61 columns each,
// on the external bus (left half: command 0x600, data 0x602; right half: 0x500, 0x502), and its
// backlight, pulse-width modulated by timer 0. The driver owns the frame buffer that gfxlcd
// draws into and sends it whole on LCD_Update. The controllers are only written, never read.
#pragma once

#include <stdint.h>

#define LCD_WIDTH 122
#define LCD_HEIGHT 32
#define LCD_BANDS (LCD_HEIGHT / 8)
#define LCD_BUFFER_SIZE (LCD_WIDTH * LCD_BANDS)

#define LCD_LEFT_COMMAND 0x600
#define LCD_LEFT_DATA 0x602
#define LCD_RIGHT_COMMAND 0x500
#define LCD_RIGHT_DATA 0x502

void LCD_Init(void);
void LCD_Close(void);
void LCD_Update(void);
void LCD_ClearBuffer(void);
uint8_t* LCD_FrameBuffer(void);
// Level 0..255 (clamped); reprograms timer 0's on and off counts and starts it.
void LCD_SetBacklight(int16_t level);
