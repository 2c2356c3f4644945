// The application's display object: opens the graphics library and the LCD, loads and selects
// the system font from the program's folder, owns the backlight brightness (0..100 %) with its
// on-screen dimmer box, and answers the screen and text metrics layouts ask for.
#pragma once

#include "../lib/video/sed1520.h"

#include <stdint.h>

struct GfxFont;

class Screen {
public:
    // Applies the stored brightness (SETTINGS/BRIGHTNESS, default 100) without the dimmer box.
    Screen();
    // Closes the display (controllers off, backlight off) and releases the font.
    ~Screen();

    // Opens the display, loads "fntd170.fnt" from the folder (ending in a backslash) and
    // applies the stored brightness again.
    void Init(const char* folder);

    static int16_t Width() { return LCD_WIDTH; }
    static int16_t Height() { return LCD_HEIGHT; }
    int16_t TextWidth(const char* text) const;
    int16_t TextHeight() const;

    uint8_t Brightness() const { return (uint8_t)brightness; }
    // Values below 0 or above 100 become 0 (so stepping up from 100 wraps round). Programs the
    // backlight, stores the value in the settings, and with show set starts the dimmer box and
    // sends the screen.
    uint8_t SetBrightness(int16_t value, bool show);
    uint8_t BrightnessUp(int16_t n);
    uint8_t BrightnessDown(int16_t n);
    uint8_t StepBrightnessUp();
    uint8_t StepBrightnessDown();
    // Draws the dimmer box while it is due: until the clock is more than 2 seconds past the
    // last change. Does not send the screen.
    void ShowDimmer();

private:
    Screen(const Screen&);
    Screen& operator=(const Screen&);

    uint8_t ChangeBy(int32_t delta);
    void ReleaseFont();

    GfxFont* font;
    int16_t brightness;
    uint32_t lastChange;
};

// The display object of the running program, set once during start-up.
extern Screen* screen;
