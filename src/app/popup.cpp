#include "popup.h"

#include "../lib/video/gfxlcd.h"
#include "../lib/video/sed1520.h"

void DrawPopup(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    GFX_SetFill(FILL_SOLID, 1);
    GFX_Bar((int16_t)(x0 + 2), (int16_t)(y0 + 2), (int16_t)(x1 + 2), (int16_t)(y1 + 2));
    GFX_SetFill(FILL_SOLID, 0);
    GFX_Bar(x0, y0, x1, y1);
    GFX_Rectangle(x0, y0, x1, y1);
}

void ShowMessageBox(const char* text) {
    const int16_t w = LCD_WIDTH, h = LCD_HEIGHT;
    const int16_t fh = GFX_TextHeight(), tw = GFX_TextWidth(text);
    int16_t x0 = (int16_t)(w / 2 - tw / 2 - 5);
    int16_t y0 = (int16_t)(h / 2 - fh / 2 - 5);
    int16_t x1 = (int16_t)(w / 2 + tw / 2 + 5);
    int16_t y1 = (int16_t)(h / 2 + fh / 2 + 5);
    DrawPopup(x0, y0, x1, y1);
    GFX_OutTextXY((int16_t)(x0 + 5), (int16_t)(y0 + 5), text);
}

void DrawTriangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    GFX_Line(x0, y0, x1, y0);
    GFX_Line(x1, y0, x1, y1);
    GFX_Line(x0, y0, x1, y1);
}
