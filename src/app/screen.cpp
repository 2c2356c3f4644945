#include "screen.h"

#include "../lib/helper/misc.h"
#include "../lib/video/gfxlcd.h"
#include "../lib/video/sed1520.h"
#include "../platform/console.h"
#include "../platform/cpu.h"
#include "../settings/settings.h"
#include "popup.h"

#include <stdio.h>

Screen* screen = 0;

static const char kFontName[] = "fntd170.fnt";
// The font path has room for the longest program folder and the font's name.
#define SCREEN_PATH_SIZE (MISC_FOLDER_SIZE + sizeof kFontName - 1)

// The dimmer box and its bar.
#define DIMMER_W 65
#define DIMMER_H 21
#define DIMMER_BAR 59
#define DIMMER_SHOWN_SECONDS 2

static int16_t ReadBrightness(void) {
    return settings != 0 ? settings->GetInt("SETTINGS", "BRIGHTNESS", 100) : 100;
}

Screen::Screen() : font(0), brightness(0), lastChange(0) {
    SetBrightness(ReadBrightness(), false);
    lastChange = 0;
}

// The font goes with the screen: nothing draws text after the display is closed.
Screen::~Screen() {
    GFX_Close();
    ReleaseFont();
}

void Screen::ReleaseFont() {
    if (GFX_GetFont() == font) {
        GFX_SetFont(0);
    }
    GFX_FreeFont(font);
    font = 0;
}

void Screen::Init(const char* folder) {
    GFX_Open();
    ReleaseFont();
    char path[SCREEN_PATH_SIZE];
    int n = snprintf(path, sizeof path, "%s%s", folder, kFontName);
    if (n < 0 || (size_t)n >= sizeof path) {
        CON_Printf("font path too long: %s\n", folder);
    } else {
        font = GFX_LoadFont(path);
    }
    GFX_SetFont(font);
    SetBrightness(ReadBrightness(), false);
}

int16_t Screen::TextWidth(const char* text) const {
    return GFX_TextWidth(text);
}

int16_t Screen::TextHeight() const {
    return GFX_TextHeight();
}

uint8_t Screen::SetBrightness(int16_t value, bool show) {
    if (value < 0 || value > 100) {
        value = 0;
    }
    brightness = value;
    int16_t level = (int16_t)((int32_t)brightness * 256 / 100);
    LCD_SetBacklight(level > 255 ? 255 : level);
    if (show) {
        lastChange = CPU_Time();
        ShowDimmer();
        LCD_Update();
    }
    if (settings != 0) {
        settings->SetInt("SETTINGS", "BRIGHTNESS", brightness);
    }
    return (uint8_t)brightness;
}

// Any value out of 0..100 ends as 0, so a sum beyond the 16-bit range is passed on as 101.
uint8_t Screen::ChangeBy(int32_t delta) {
    int32_t value = brightness + delta;
    if (value < 0 || value > 100) {
        value = 101;
    }
    return SetBrightness((int16_t)value, true);
}

uint8_t Screen::BrightnessUp(int16_t n) {
    return ChangeBy(n);
}

uint8_t Screen::BrightnessDown(int16_t n) {
    return ChangeBy(-(int32_t)n);
}

uint8_t Screen::StepBrightnessUp() {
    return ChangeBy(5 - brightness % 5);
}

uint8_t Screen::StepBrightnessDown() {
    return ChangeBy(-5 + brightness % 5);
}

void Screen::ShowDimmer() {
    uint32_t now = CPU_Time();
    if (lastChange == 0 || now < lastChange || now - lastChange > DIMMER_SHOWN_SECONDS) {
        return;
    }
    const int16_t w = Width(), h = Height();
    const int16_t x0 = (int16_t)((w - DIMMER_W) / 2), y0 = (int16_t)((h - DIMMER_H) / 2);
    const int16_t x1 = (int16_t)((w + DIMMER_W) / 2), y1 = (int16_t)((h + DIMMER_H) / 2);
    DrawPopup(x0, y0, x1, y1);
    GFX_Rectangle((int16_t)(x0 + 3), (int16_t)(y0 + 3), (int16_t)(x1 - 3), (int16_t)(y0 + 10));
    GFX_SetFill(FILL_SOLID, 1);
    GFX_Bar((int16_t)(x0 + 3), (int16_t)(y0 + 3), (int16_t)(x0 + 3 + brightness * DIMMER_BAR / 100),
            (int16_t)(y0 + 10));
    char text[24];
    snprintf(text, sizeof text, "Dimmer: %i%%", brightness);
    GFX_OutTextXY((int16_t)(x0 + 3), (int16_t)(y0 + 12), text);
}
