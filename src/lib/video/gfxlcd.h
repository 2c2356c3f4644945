// gfxlcd: the raster graphics library of the 122 x 32 LCD.
//
// One global drawing state (colours, fill style, current position, clip rectangle, the frame
// buffer of the SED1520 driver) and the operations that draw into that buffer. Drawing never
// touches the glass; a composed screen is sent with LCD_Update. The text half (font files,
// measuring, drawing by exclusive-or, formatted text) works on the same state.
//
// Frame buffer layout: 4 bands of 122 bytes; byte (y / 8) * 122 + x holds column x of the band,
// bit (y % 8) is the pixel (x, y), 1 = ink. Images and font glyphs use the same column bytes.
#pragma once

#include <stdint.h>

// Fill patterns (0..11 selectable with GFX_SetFill, 12 is the user pattern).
#define FILL_EMPTY 0
#define FILL_SOLID 1
#define FILL_USER 12

// Put modes of GFX_PutImage.
#define PUT_COPY 0
#define PUT_XOR 1
#define PUT_OR 2
#define PUT_AND 3
#define PUT_NOT 4

// An image record as it lies in memory and in font files: width and height as little-endian
// 16-bit values, then width * ((height + 7) / 8) column bytes band by band. Records inside a font
// sit at any byte offset, so the fields are bytes; use GFX_ImageWidth / GFX_ImageHeight.
struct GfxImage {
    uint8_t width[2];
    uint8_t height[2];
    // followed by the column bytes
};

uint16_t GFX_ImageWidth(const GfxImage* image);
uint16_t GFX_ImageHeight(const GfxImage* image);
const uint8_t* GFX_ImageBits(const GfxImage* image);

// ---- lifecycle
// Sets the drawing state as at power-on: no frame buffer, no font, the default colours, pattern
// and clip. The firmware's cold start calls it before anything draws.
void GFX_ColdStart(void);
void GFX_Open(void);  // LCD_Init, take the driver's frame buffer, GFX_Reset, GFX_Clear
void GFX_Close(void); // forget the frame buffer, LCD_Close, "LCD-Display closed."
void GFX_Reset(void);
void GFX_Clear(void);

// ---- state
void GFX_SetBackColor(int8_t color);
int16_t GFX_GetBackColor(void);
void GFX_SetColor(int8_t color);
int16_t GFX_GetColor(void);
void GFX_SetFill(int8_t pattern, int8_t color);
void GFX_GetFill(int16_t* pattern, int16_t* color);
void GFX_SetUserPattern(const uint8_t pattern[8], int8_t color);
void GFX_GetUserPattern(uint8_t pattern[8]);
int16_t GFX_MaxX(void);
int16_t GFX_MaxY(void);
int16_t GFX_GetX(void);
int16_t GFX_GetY(void);
void GFX_MoveTo(int16_t x, int16_t y);
void GFX_MoveRel(int16_t dx, int16_t dy);

// ---- drawing
void GFX_PutPixel(int16_t x, int16_t y, int16_t color);
void GFX_Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void GFX_Rectangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void GFX_Bar(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void GFX_PutImage(int16_t x, int16_t y, const GfxImage* image, int16_t mode);
uint16_t GFX_ImageSize(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void GFX_LineTo(int16_t x, int16_t y);
void GFX_LineRel(int16_t dx, int16_t dy);
void GFX_Circle(int16_t cx, int16_t cy, int16_t r);
void GFX_ClearClip(void);

// ---- fonts and text
#define GFX_FONT_GLYPHS 256
// The header part of a font record on the chip: three 16-bit fields and 256 far references.
#define GFX_FONT_HEADER_BYTES 1030

// A loaded font: one allocation, the header followed by the glyph data (the file from offset 2).
struct GfxFont {
    uint16_t dataSize;   // file size - 2
    uint16_t glyphCount; // glyphs usable (those whose records lie inside the data)
    uint16_t firstCode;  // character code of glyph 0
    const GfxImage* glyphs[GFX_FONT_GLYPHS];
    uint8_t* data; // dataSize bytes, right behind the header in the same block
};

GfxFont* GFX_LoadFont(const char* path);
void GFX_FreeFont(GfxFont* font);
void GFX_SetFont(GfxFont* font);
GfxFont* GFX_GetFont(void);
int16_t GFX_TextWidth(const char* text);
int16_t GFX_TextHeight(void);
void GFX_OutText(const char* text);
void GFX_OutTextXY(int16_t x, int16_t y, const char* text);
// printf into a 1024-byte buffer, then GFX_OutText; a lone '%' ending the format prints as '%'.
int GFX_Printf(const char* format, ...);
