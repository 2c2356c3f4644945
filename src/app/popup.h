// The pieces every pop-up of the user interface is made of: a cleared, framed box with a drop
// shadow, a one-line message box in the middle of the screen, and a right-angled triangle. They
// draw into the frame buffer only, placed by its size; the caller's pass sends the screen.
#pragma once

#include <stdint.h>

// A box from (x0, y0) to (x1, y1), both inclusive: its shadow two pixels right and down, its
// interior cleared, its frame in the drawing colour. Leaves the fill at solid, colour 0.
void DrawPopup(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// One line of text in the current font, centred on the screen in a box five pixels larger.
void ShowMessageBox(const char* text);
// The edges (x0, y0)-(x1, y0), (x1, y0)-(x1, y1) and (x0, y0)-(x1, y1), in this order.
void DrawTriangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
