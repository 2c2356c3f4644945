#include "gfxlcd.h"

#include "../../platform/console.h"
#include "../../platform/cost.h"
#include "../../platform/cpu.h"
#include "../../platform/dos.h"
#include "../../platform/heap.h"
#include "../helper/assert.h"
#include "sed1520.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---- the drawing state

#define GFX_PATTERNS 13

static const uint8_t gfxPatternTable[GFX_PATTERNS - 1][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55},
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11},
    {0x99, 0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33},
    {0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99},
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},
    {0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55},
    {0x55, 0x22, 0x55, 0x88, 0x55, 0x22, 0x55, 0x88},
    {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
    {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44},
    {0x11, 0x44, 0x88, 0x22, 0x11, 0x44, 0x88, 0x22},
};

struct GFX_STATE {
    int16_t maxX, maxY;
    int16_t clipLeft, clipTop, clipRight, clipBottom;
    int16_t backColor;
    int16_t color;
    int16_t fillColor;
    uint8_t fillPattern;
    int16_t x, y;
    uint8_t* frame;
};

static GFX_STATE gfx = {LCD_WIDTH - 1,
                        LCD_HEIGHT - 1,
                        0,
                        0,
                        LCD_WIDTH - 1,
                        LCD_HEIGHT - 1,
                        0,
                        1,
                        1,
                        FILL_SOLID,
                        0,
                        0,
                        0};
static uint8_t gfxUserPattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
static GfxFont* gfxFont = 0;
static char gfxPrintBuffer[1024];

static int16_t GFX_ClampColor(int8_t color) {
    return color < 0 ? 0 : (color > 1 ? 1 : color);
}

static const uint8_t* GFX_Pattern(void) {
    return gfx.fillPattern == FILL_USER ? gfxUserPattern : gfxPatternTable[gfx.fillPattern];
}

static bool GFX_Inside(int32_t x, int32_t y) {
    return gfx.frame != 0 && x >= gfx.clipLeft && x <= gfx.clipRight && y >= gfx.clipTop &&
           y <= gfx.clipBottom;
}

// The one pixel operation every shape but the bar and the clear goes through. Coordinates are
// taken wide so that shapes reaching past the 16-bit range are clipped, not wrapped.
static void GFX_Plot(int32_t x, int32_t y, int16_t color) {
    CPU_Work(COST_PLOT);
    if (!GFX_Inside(x, y)) {
        return;
    }
    uint8_t* byte = gfx.frame + (y >> 3) * (gfx.maxX + 1) + x;
    uint8_t bit = (uint8_t)(1u << (y & 7));
    if (color != 0) {
        *byte |= bit;
    } else {
        *byte &= (uint8_t)~bit;
    }
}

static int16_t GFX_Peek(int32_t x, int32_t y) {
    return (gfx.frame[(y >> 3) * (gfx.maxX + 1) + x] >> (y & 7)) & 1;
}

static void GFX_DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t dx = x1 > x0 ? x1 - x0 : x0 - x1;
    int32_t dy = y1 > y0 ? y1 - y0 : y0 - y1;
    int32_t t;
    // One step for every pixel plotted (the longer of the two extents, and one).
    CPU_Work(COST_SHAPE_CALL + ((uint32_t)(dx > dy ? dx : dy) + 1u) * COST_LINE_STEP);
    if (dy == 0) {
        if (x0 > x1) {
            t = x0, x0 = x1, x1 = t;
        }
        for (int32_t x = x0; x <= x1; ++x) {
            GFX_Plot(x, y0, gfx.color);
        }
    } else if (dx == 0) {
        if (y0 > y1) {
            t = y0, y0 = y1, y1 = t;
        }
        for (int32_t y = y0; y <= y1; ++y) {
            GFX_Plot(x0, y, gfx.color);
        }
    } else if (dx >= dy) {
        if (x0 > x1) {
            t = x0, x0 = x1, x1 = t;
            t = y0, y0 = y1, y1 = t;
        }
        int32_t d = 2 * dy - dx;
        int32_t step = y0 > y1 ? -1 : 1;
        int32_t x = x0, y = y0;
        GFX_Plot(x, y, gfx.color);
        while (x < x1) {
            if (d < 0) {
                d += 2 * dy;
            } else {
                y += step;
                d += 2 * (dy - dx);
            }
            ++x;
            GFX_Plot(x, y, gfx.color);
        }
    } else {
        if (y0 > y1) {
            t = x0, x0 = x1, x1 = t;
            t = y0, y0 = y1, y1 = t;
        }
        int32_t d = 2 * dx - dy;
        int32_t step = x0 > x1 ? -1 : 1;
        int32_t x = x0, y = y0;
        GFX_Plot(x, y, gfx.color);
        while (y < y1) {
            if (d < 0) {
                d += 2 * dx;
            } else {
                x += step;
                d += 2 * (dx - dy);
            }
            ++y;
            GFX_Plot(x, y, gfx.color);
        }
    }
}

uint16_t GFX_ImageWidth(const GfxImage* image) {
    return (uint16_t)(image->width[0] | (image->width[1] << 8));
}

uint16_t GFX_ImageHeight(const GfxImage* image) {
    return (uint16_t)(image->height[0] | (image->height[1] << 8));
}

const uint8_t* GFX_ImageBits(const GfxImage* image) {
    return (const uint8_t*)image + sizeof(GfxImage);
}

// ---- lifecycle

void GFX_Open(void) {
    LCD_Init();
    gfx.frame = LCD_FrameBuffer();
    GFX_Reset();
    GFX_Clear();
}

void GFX_Close(void) {
    gfx.frame = 0;
    LCD_Close();
    CON_Printf("LCD-Display closed.\n");
}

void GFX_ColdStart(void) {
    gfx.frame = 0;
    gfx.x = 0;
    gfx.y = 0;
    GFX_Reset();
    memset(gfxUserPattern, 0xFF, sizeof gfxUserPattern);
    gfxFont = 0;
}

void GFX_Reset(void) {
    gfx.maxX = LCD_WIDTH - 1;
    gfx.maxY = LCD_HEIGHT - 1;
    gfx.clipLeft = 0;
    gfx.clipTop = 0;
    gfx.clipRight = gfx.maxX;
    gfx.clipBottom = gfx.maxY;
    gfx.backColor = 0;
    gfx.color = 1;
    gfx.fillColor = 1;
    gfx.fillPattern = FILL_SOLID;
}

void GFX_Clear(void) {
    gfx.x = 0;
    gfx.y = 0;
    if (gfx.frame != 0) {
        const size_t bytes = (size_t)(gfx.maxX + 1) * (size_t)(gfx.maxY + 1) / 8;
        CPU_Work(COST_MEMORY_CALL + (uint32_t)bytes * COST_FILL_BYTE);
        memset(gfx.frame, gfx.backColor ? 0xFF : 0x00, bytes);
    }
}

// ---- state

void GFX_SetBackColor(int8_t color) {
    gfx.backColor = GFX_ClampColor(color);
}
int16_t GFX_GetBackColor(void) {
    return gfx.backColor;
}
void GFX_SetColor(int8_t color) {
    gfx.color = GFX_ClampColor(color);
}
int16_t GFX_GetColor(void) {
    return gfx.color;
}

void GFX_SetFill(int8_t pattern, int8_t color) {
    if (pattern < 0) {
        pattern = 0;
    } else if (pattern > FILL_USER - 1) {
        pattern = FILL_USER - 1;
    }
    gfx.fillPattern = (uint8_t)pattern;
    gfx.fillColor = GFX_ClampColor(color);
}

void GFX_GetFill(int16_t* pattern, int16_t* color) {
    *pattern = gfx.fillPattern;
    *color = gfx.fillColor;
}

void GFX_SetUserPattern(const uint8_t pattern[8], int8_t color) {
    memcpy(gfxUserPattern, pattern, sizeof gfxUserPattern);
    gfx.fillPattern = FILL_USER;
    gfx.fillColor = GFX_ClampColor(color);
}

void GFX_GetUserPattern(uint8_t pattern[8]) {
    memcpy(pattern, gfxUserPattern, sizeof gfxUserPattern);
}

int16_t GFX_MaxX(void) {
    return gfx.maxX;
}
int16_t GFX_MaxY(void) {
    return gfx.maxY;
}
int16_t GFX_GetX(void) {
    return gfx.x;
}
int16_t GFX_GetY(void) {
    return gfx.y;
}
void GFX_MoveTo(int16_t x, int16_t y) {
    gfx.x = x;
    gfx.y = y;
}
void GFX_MoveRel(int16_t dx, int16_t dy) {
    gfx.x = (int16_t)(gfx.x + dx);
    gfx.y = (int16_t)(gfx.y + dy);
}

// ---- drawing

void GFX_PutPixel(int16_t x, int16_t y, int16_t color) {
    GFX_Plot(x, y, color);
}

void GFX_Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    GFX_DrawLine(x0, y0, x1, y1);
}

void GFX_Rectangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    GFX_DrawLine(x0, y0, x1, y0);
    GFX_DrawLine(x0, y1, x1, y1);
    GFX_DrawLine(x0, y0, x0, y1);
    GFX_DrawLine(x1, y0, x1, y1);
}

static int32_t GFX_Clamp(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : (v > high ? high : v);
}

void GFX_Bar(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    int32_t left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
    int32_t top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
    CPU_Work(COST_BAR_CALL);
    // A bar wholly outside the clip rectangle draws nothing; clamping its corners alone would
    // paint the nearest edge of the clip rectangle instead.
    if (gfx.frame == 0 || right < gfx.clipLeft || left > gfx.clipRight || bottom < gfx.clipTop ||
        top > gfx.clipBottom) {
        return;
    }
    left = GFX_Clamp(left, gfx.clipLeft, gfx.clipRight);
    right = GFX_Clamp(right, gfx.clipLeft, gfx.clipRight);
    top = GFX_Clamp(top, gfx.clipTop, gfx.clipBottom);
    bottom = GFX_Clamp(bottom, gfx.clipTop, gfx.clipBottom);

    const uint8_t* pattern = GFX_Pattern();
    const int32_t stride = gfx.maxX + 1;
    int32_t w = right - left + 1;
    int32_t h = bottom - top + 1;
    int32_t y = top;
    uint8_t* p = gfx.frame + (y >> 3) * stride + left;
    while (h > 0) {
        CPU_Work(COST_BAR_BAND + (uint32_t)w * COST_BAR_BYTE);
        int32_t n = h < 8 ? h : 8;
        uint8_t mask = (uint8_t)(((1u << n) - 1u) << (y & 7));
        for (int32_t c = 0; c < w; ++c) {
            uint8_t bits = (uint8_t)(pattern[c & 7] & mask);
            if (gfx.fillColor) {
                p[c] |= bits;
            } else {
                p[c] &= (uint8_t)~bits;
            }
        }
        h -= 8 - (y & 7);
        y &= ~7;
        p += stride;
    }
}

// XOR of the image's columns i and rows j in the given ranges (inside the clip rectangle), for
// an image of at most the glass's 32 lines: a column at a time as one 32-bit word, the same
// pixels as plotting each one. Text is drawn so at every redraw of the screen.
static void GFX_XorColumns(int32_t x, int32_t y, const uint8_t* bits, int32_t w, int32_t iFirst,
                           int32_t iLast, int32_t jFirst, int32_t jLast) {
    if (jFirst > jLast) {
        return;
    }
    const int32_t bands = (jLast >> 3) + 1;
    const int32_t stride = gfx.maxX + 1;
    const uint32_t rows = jLast - jFirst == 31 ? 0xFFFFFFFFu : (1u << (jLast - jFirst + 1)) - 1u;
    const uint32_t keep = rows << jFirst;
    uint32_t inked = 0;
    for (int32_t i = iFirst; i <= iLast; ++i) {
        uint32_t column = 0;
        for (int32_t b = 0; b < bands; ++b) {
            column |= (uint32_t)bits[b * w + i] << (8 * b);
        }
        column &= keep;
        if (column == 0) {
            continue;
        }
        ++inked;
        // Image row j lands on frame row y + j, which the clip keeps within 0..maxY.
        const uint32_t at = y >= 0 ? column << y : column >> -y;
        uint8_t* p = gfx.frame + x + i;
        for (int32_t b = 0; b < LCD_BANDS; ++b) {
            p[b * stride] ^= (uint8_t)(at >> (8 * b));
        }
    }
    const uint32_t columns = iLast >= iFirst ? (uint32_t)(iLast - iFirst + 1) : 0u;
    CPU_Work(columns * (COST_COLUMN + (uint32_t)bands * COST_COLUMN_BAND) +
             inked * COST_INKED_COLUMN);
}

void GFX_PutImage(int16_t x, int16_t y, const GfxImage* image, int16_t mode) {
    CPU_Work(COST_IMAGE_CALL);
    if (image == 0 || mode < PUT_COPY || mode > PUT_NOT || gfx.frame == 0) {
        return;
    }
    const int32_t w = GFX_ImageWidth(image);
    const int32_t h = GFX_ImageHeight(image);
    const uint8_t* bits = GFX_ImageBits(image);
    // Only the part inside the clip rectangle is visited; every other pixel would be dropped.
    const int32_t iFirst = gfx.clipLeft - x > 0 ? gfx.clipLeft - x : 0;
    const int32_t iLast = gfx.clipRight - x < w - 1 ? gfx.clipRight - x : w - 1;
    const int32_t jFirst = gfx.clipTop - y > 0 ? gfx.clipTop - y : 0;
    const int32_t jLast = gfx.clipBottom - y < h - 1 ? gfx.clipBottom - y : h - 1;
    if (mode == PUT_XOR && h <= LCD_HEIGHT && gfx.maxY == LCD_HEIGHT - 1) {
        GFX_XorColumns(x, y, bits, w, iFirst, iLast, jFirst, jLast);
        return;
    }
    if (iLast >= iFirst && jLast >= jFirst) {
        CPU_Work((uint32_t)(iLast - iFirst + 1) * (uint32_t)(jLast - jFirst + 1) *
                 COST_IMAGE_PIXEL);
    }
    for (int32_t i = iFirst; i <= iLast; ++i) {
        int32_t tx = x + i;
        for (int32_t j = jFirst; j <= jLast; ++j) {
            int32_t ty = y + j;
            int16_t bit = (bits[(j >> 3) * w + i] >> (j & 7)) & 1;
            switch (mode) {
            case PUT_COPY:
                GFX_Plot(tx, ty, bit);
                break;
            case PUT_XOR:
                if (bit) {
                    GFX_Plot(tx, ty, (int16_t)!GFX_Peek(tx, ty));
                }
                break;
            case PUT_OR:
                if (bit) {
                    GFX_Plot(tx, ty, 1);
                }
                break;
            case PUT_AND:
                if (!bit) {
                    GFX_Plot(tx, ty, 0);
                }
                break;
            default: // PUT_NOT
                GFX_Plot(tx, ty, (int16_t)!bit);
                break;
            }
        }
    }
}

uint16_t GFX_ImageSize(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    int32_t w = (x1 > x0 ? x1 - x0 : x0 - x1) + 1;
    int32_t h = (y1 > y0 ? y1 - y0 : y0 - y1) + 1;
    return (uint16_t)(w * ((h + 7) / 8) + 4);
}

void GFX_LineTo(int16_t x, int16_t y) {
    GFX_DrawLine(gfx.x, gfx.y, x, y);
    GFX_MoveTo(x, y);
}

void GFX_LineRel(int16_t dx, int16_t dy) {
    GFX_DrawLine(gfx.x, gfx.y, (int32_t)gfx.x + dx, (int32_t)gfx.y + dy);
    GFX_MoveRel(dx, dy);
}

void GFX_Circle(int16_t cx, int16_t cy, int16_t r) {
    int32_t x = 0, y = r, d = 3 - 2 * (int32_t)r;
    CPU_Work(COST_SHAPE_CALL);
    while (x <= y) {
        CPU_Work(COST_LINE_STEP);
        GFX_Plot(cx + x, cy + y, gfx.color);
        GFX_Plot(cx - x, cy + y, gfx.color);
        GFX_Plot(cx + x, cy - y, gfx.color);
        GFX_Plot(cx - x, cy - y, gfx.color);
        GFX_Plot(cx + y, cy + x, gfx.color);
        GFX_Plot(cx - y, cy + x, gfx.color);
        GFX_Plot(cx + y, cy - x, gfx.color);
        GFX_Plot(cx - y, cy - x, gfx.color);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
}

void GFX_ClearClip(void) {
    GFX_MoveTo(gfx.clipLeft, gfx.clipTop);
    GFX_Bar(gfx.clipLeft, gfx.clipTop, gfx.clipRight, gfx.clipBottom);
}

// ---- fonts

// Bytes of a glyph record with the given header, computed wide (a hostile file may claim
// 65535 x 65535).
static uint32_t GFX_RecordSize(const uint8_t* record) {
    uint32_t w = (uint32_t)(record[0] | (record[1] << 8));
    uint32_t h = (uint32_t)(record[2] | (record[3] << 8));
    return w * ((h + 7) / 8) + 4;
}

GfxFont* GFX_LoadFont(const char* path) {
    CON_Printf("loading %s... ", path);
    FILE* file = DOS_Open(path, "rb");
    if (file == 0) {
        CON_PrintError("");
        return 0;
    }
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) {
        length = ftell(file);
    }
    rewind(file);
    // The font is one block of the chip's heap, and a block holds at most 64 KiB - 1 bytes.
    // A file shorter than its two header bytes holds no font either.
    GfxFont* font = 0;
    if (length >= 2 && length + GFX_FONT_HEADER_BYTES <= 0xFFFFL) {
        font = (GfxFont*)HEAP_Alloc(sizeof(GfxFont) + (size_t)length);
    }
    if (font == 0) {
        CON_Printf(length < 2 ? "not a font.\n" : "out of memory.\n");
        fclose(file);
        return 0;
    }
    memset(font, 0, sizeof(GfxFont));
    font->data = (uint8_t*)(font + 1);
    int count = fgetc(file);
    int first = fgetc(file);
    font->glyphCount = (uint16_t)(count < 0 ? 0 : count);
    font->firstCode = (uint16_t)(first < 0 ? 0 : first);
    font->dataSize = (uint16_t)(length - 2);
    CON_Printf("%d chars, %d offset, %d bytes\n", font->glyphCount, font->firstCode,
               font->dataSize);
    size_t got = fread(font->data, 1, font->dataSize, file);
    fclose(file);

    // Only records that lie wholly inside the bytes read are glyphs; a font whose records run
    // past its data is cut to the glyphs before that point.
    uint32_t position = 0;
    uint16_t usable = 0;
    while (usable < font->glyphCount && position + 4 <= got &&
           position + GFX_RecordSize(font->data + position) <= got) {
        CPU_Work(COST_FONT_RECORD);
        font->glyphs[usable++] = (const GfxImage*)(font->data + position);
        position += GFX_RecordSize(font->data + position);
    }
    if (usable < font->glyphCount) {
        CON_Printf("font data ends after %d chars.\n", usable);
        font->glyphCount = usable;
    }
    return font;
}

void GFX_FreeFont(GfxFont* font) {
    HEAP_Free(font);
}

void GFX_SetFont(GfxFont* font) {
    gfxFont = font;
}

GfxFont* GFX_GetFont(void) {
    return gfxFont;
}

static const GfxImage* GFX_Glyph(uint8_t c) {
    if (gfxFont == 0) {
        return 0;
    }
    int index = (int)c - (int)gfxFont->firstCode;
    return index >= 0 && index < gfxFont->glyphCount ? gfxFont->glyphs[index] : 0;
}

int16_t GFX_TextWidth(const char* text) {
    int16_t width = 0;
    for (const uint8_t* p = (const uint8_t*)text; *p != 0; ++p) {
        CPU_Work(COST_TEXT_CHAR);
        const GfxImage* glyph = GFX_Glyph(*p);
        if (glyph != 0) {
            width = (int16_t)(width + GFX_ImageWidth(glyph) + 1);
        }
    }
    return width;
}

int16_t GFX_TextHeight(void) {
    if (gfxFont == 0 || gfxFont->glyphCount == 0) {
        return 0;
    }
    return (int16_t)GFX_ImageHeight(gfxFont->glyphs[0]);
}

void GFX_OutText(const char* text) {
    for (const uint8_t* p = (const uint8_t*)text; *p != 0; ++p) {
        CPU_Work(COST_GLYPH);
        const GfxImage* glyph = GFX_Glyph(*p);
        if (glyph != 0) {
            GFX_PutImage(gfx.x, gfx.y, glyph, PUT_XOR);
            GFX_MoveRel((int16_t)(GFX_ImageWidth(glyph) + 1), 0);
        }
    }
}

void GFX_OutTextXY(int16_t x, int16_t y, const char* text) {
    int16_t oldX = gfx.x, oldY = gfx.y;
    GFX_MoveTo(x, y);
    GFX_OutText(text);
    GFX_MoveTo(oldX, oldY);
}

// A format ends in a lone percent sign when it ends in an odd run of them ("%%" is a literal).
static bool GFX_LonePercent(const char* format, size_t length) {
    size_t run = 0;
    while (run < length && format[length - 1 - run] == '%') {
        ++run;
    }
    return (run & 1) != 0;
}

int GFX_Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t length = strlen(format);
    int ret;
    if (GFX_LonePercent(format, length)) {
        // The run-time library leaves a conversion without its letter undefined: format all
        // but the sign, then add it.
        char* head = (char*)HEAP_Alloc(length);
        if (head == 0) {
            va_end(args);
            return 0;
        }
        memcpy(head, format, length - 1);
        head[length - 1] = 0;
        ret = vsnprintf(gfxPrintBuffer, sizeof gfxPrintBuffer, head, args);
        HEAP_Free(head);
        if (ret >= 0) {
            if ((size_t)ret + 1 < sizeof gfxPrintBuffer) {
                gfxPrintBuffer[ret] = '%';
                gfxPrintBuffer[ret + 1] = 0;
            }
            ++ret;
        }
    } else {
        ret = vsnprintf(gfxPrintBuffer, sizeof gfxPrintBuffer, format, args);
    }
    va_end(args);
    CPU_Work(COST_PRINTF_CALL + (ret > 0 ? (uint32_t)ret : 0u) * COST_PRINTF_CHAR);
    // The report's source name and line are the system's own text, not this file's lines.
    ASSERT_CHECK(ret >= 0 && (size_t)ret < sizeof gfxPrintBuffer, "ret < sizeof(buf)",
                 "src\\lib\\video\\gfxlcd", 929);
    GFX_OutText(gfxPrintBuffer);
    return ret;
}
