#include "numentry.h"

#include "../lib/video/gfxlcd.h"
#include "../lib/video/sed1520.h"
#include "../platform/cpu.h"
#include "popup.h"

#include <stdio.h>

// The pop-up: a box 55 x 20 in the middle of the screen with a dark title bar.
#define NUMBER_BOX_W 55
#define NUMBER_BOX_H 20
#define NUMBER_IDLE_SECONDS 2

NumberEntry::NumberEntry(int16_t limit) : value(0), limit(limit), lastDigit(0), now(0) {}

// More than two whole seconds of the calendar clock since the last digit.
bool NumberEntry::Idle() const {
    return (int32_t)(now - lastDigit) > NUMBER_IDLE_SECONDS;
}

void NumberEntry::AddDigit(int16_t digit) {
    if (Idle()) {
        value = 0;
    }
    int32_t next = (int32_t)value * 10 + digit;
    value = next > limit ? 0 : (int16_t)next;
    lastDigit = CPU_Time();
}

void NumberEntry::Clear() {
    value = 0;
}

int16_t NumberEntry::Result() {
    now = CPU_Time();
    return Idle() ? value : 0;
}

void NumberEntry::Draw() {
    now = CPU_Time();
    if (value == 0 || Idle()) {
        return;
    }
    const int16_t x0 = (int16_t)((LCD_WIDTH - NUMBER_BOX_W) / 2);
    const int16_t y0 = (int16_t)((LCD_HEIGHT - NUMBER_BOX_H) / 2);
    DrawPopup(x0, y0, (int16_t)(x0 + NUMBER_BOX_W), (int16_t)(y0 + NUMBER_BOX_H));
    GFX_SetFill(FILL_SOLID, 1);
    GFX_Bar((int16_t)(x0 + 1), (int16_t)(y0 + 1), (int16_t)(x0 + NUMBER_BOX_W - 1),
            (int16_t)(y0 + 9));
    GFX_OutTextXY((int16_t)(x0 + 3), (int16_t)(y0 + 3), "Jump to:");
    static char text[8];
    snprintf(text, sizeof text, "%i", value);
    GFX_OutTextXY((int16_t)(x0 + 3), (int16_t)(y0 + 12), text);
    // No digit appended to this number could stay within the limit: complete it now.
    if ((int32_t)value * 10 > limit) {
        lastDigit = 0;
    }
}
