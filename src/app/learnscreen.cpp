#include "learnscreen.h"

#include "../lib/keys/keycodes.h"
#include "../lib/video/gfxlcd.h"
#include "../lib/video/sed1520.h"

// By key code: the learning order.
static const char* const kLabels[VK_COUNT + 1] = {
    "",
    "[ > ] (Play)",
    "[ STOP ]",
    "[ || ] (PAUSE)",
    "[ |<< ] (Previous track)",
    " [ >>| ] (Next track)",
    "[ << ] (Fast Rewind)",
    "[ >> ] (Fast Forward)",
    "[0]",
    "[1]",
    "[2]",
    "[3]",
    "[4]",
    "[5]",
    "[6]",
    "[7]",
    "[8]",
    "[9]",
    "[ Vol+ ] (Volume up)",
    "[ Vol- ] (Volume down)",
    "[ REPEAT ]",
    "[DIMMER]",
    "[PITCH UP]",
    "[PITCH DOWN]",
    "[BALANCE LEFT]",
    "[BALANCE RIGHT]",
    "[MUTE]",
    "[BASS BOOST]",
    "[POWER]",
};

// The first step that shows the skip hint (the button learnt as NEXT skips from step 6 on).
#define LEARN_HINT_STEP 8

const char* LearnLabel(int16_t key) {
    return key >= 1 && key <= VK_COUNT ? kLabels[key] : "";
}

void DrawLearnStep(int16_t step) {
    GFX_Clear();
    GFX_OutTextXY(0, 0, "Learn RC-Keys");
    GFX_OutTextXY(0, 8, "Press on remote control:");
    GFX_OutTextXY(0, 16, LearnLabel(step));
    if (step >= LEARN_HINT_STEP) {
        GFX_OutTextXY(0, 24, "Skip this button=[NEXT]");
    }
    LCD_Update();
}

void ClearLearnScreen(void) {
    GFX_Clear();
    LCD_Update();
}
