#include "startscreen.h"

#include "../lib/video/gfxlcd.h"
#include "../lib/video/sed1520.h"
#include "../platform/console.h"
#include "../platform/services.h"
#include "screen.h"

#include <stdio.h>

#define START_PASS_MS 100
#define START_PASSES 50 // 5 seconds

static void DrawTitle(const char* name, const char* version) {
    const int16_t h = screen->TextHeight();
    GFX_Clear();
    GFX_SetFill(FILL_SOLID, 1);
    GFX_Bar(0, 0, (int16_t)(Screen::Width() - 1), (int16_t)(Screen::Height() / 2 - 1));
    GFX_OutTextXY((int16_t)((Screen::Width() - screen->TextWidth(name)) / 2),
                  (int16_t)((Screen::Height() / 2 - h) / 2), name);
    GFX_OutTextXY((int16_t)((Screen::Width() - screen->TextWidth(version)) / 2),
                  (int16_t)(Screen::Height() / 2 + (Screen::Height() / 2 - h) / 2), version);
}

void ShowStartScreen(const char* name, double version) {
    char versionText[24];
    snprintf(versionText, sizeof versionText, "Version %.2f", version);
    for (int pass = 0; pass < START_PASSES; ++pass) {
        DrawTitle(name, versionText);
        screen->ShowDimmer();
        LCD_Update();
        if (CON_KeyHit()) {
            if (CON_GetKey() != 'd') {
                return;
            }
            screen->StepBrightnessUp();
            pass = -1;
        }
        RTOS_Sleep(START_PASS_MS);
    }
}
