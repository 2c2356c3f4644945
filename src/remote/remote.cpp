#include "remote.h"

#include "../app/keyqueue.h"
#include "../lib/video/gfxlcd.h"
#include "../lib/video/sed1520.h"
#include "../platform/console.h"
#include "../settings/settings.h"
#include "ircapture.h"

static const char kSection[] = "RC_KEYS";

struct RC_KEY {
    const char* name;  // its key in section RC_KEYS
    const char* label; // what the learning dialog asks for
};

// By key code: the learning order.
static const RC_KEY kKeys[VK_COUNT + 1] = {
    {"", ""},
    {"PLAY", "[ > ] (Play)"},
    {"STOP", "[ STOP ]"},
    {"PAUSE", "[ || ] (PAUSE)"},
    {"PREV", "[ |<< ] (Previous track)"},
    {"NEXT", " [ >>| ] (Next track)"},
    {"FAST_REWIND", "[ << ] (Fast Rewind)"},
    {"FAST_FORWARD", "[ >> ] (Fast Forward)"},
    {"0", "[0]"},
    {"1", "[1]"},
    {"2", "[2]"},
    {"3", "[3]"},
    {"4", "[4]"},
    {"5", "[5]"},
    {"6", "[6]"},
    {"7", "[7]"},
    {"8", "[8]"},
    {"9", "[9]"},
    {"VOL_UP", "[ Vol+ ] (Volume up)"},
    {"VOL_DOWN", "[ Vol- ] (Volume down)"},
    {"REPEAT", "[ REPEAT ]"},
    {"DIMMER", "[DIMMER]"},
    {"PITCH_UP", "[PITCH UP]"},
    {"PITCH_DOWN", "[PITCH DOWN]"},
    {"BAL_LEFT", "[BALANCE LEFT]"},
    {"BAL_RIGHT", "[BALANCE RIGHT]"},
    {"MUTE", "[MUTE]"},
    {"BASS_BOOST", "[BASS BOOST]"},
    {"POWER", "[POWER]"},
};

// The order in which the learnt codes are stored. New keys go to the front of their section,
// so the file lists them the other way round.
static const int16_t kStoreOrder[VK_COUNT] = {
    VK_FAST_REWIND, VK_FAST_FORWARD,
    VK_NEXT,        VK_PREV,
    VK_PLAY,        VK_STOP,
    VK_VOL_UP,      VK_VOL_DOWN,
    VK_REPEAT,      VK_PAUSE,
    VK_0,           VK_1,
    VK_2,           VK_3,
    VK_4,           VK_5,
    VK_6,           VK_7,
    VK_8,           VK_9,
    VK_DIMMER,      VK_PITCH_UP,
    VK_PITCH_DOWN,  VK_BAL_LEFT,
    VK_BAL_RIGHT,   VK_MUTE,
    VK_POWER,       VK_BASS_BOOST,
};

// The first step that shows the skip hint (the button learnt as NEXT skips from step 6 on).
#define RC_HINT_STEP 8

const char* RC_KeyName(int16_t key) {
    return key >= 1 && key <= VK_COUNT ? kKeys[key].name : "";
}

const char* RC_KeyLabel(int16_t key) {
    return key >= 1 && key <= VK_COUNT ? kKeys[key].label : "";
}

static void DrawStep(int16_t step) {
    GFX_Clear();
    GFX_OutTextXY(0, 0, "Learn RC-Keys");
    GFX_OutTextXY(0, 8, "Press on remote control:");
    GFX_OutTextXY(0, 16, kKeys[step].label);
    if (step >= RC_HINT_STEP) {
        GFX_OutTextXY(0, 24, "Skip this button=[NEXT]");
    }
    LCD_Update();
}

// Asks for each function in turn until a code that matches no learnt one arrives; NEXT skips.
// The passes do not sleep: the screen is redrawn until something arrives. A console key ends
// the dialog with nothing stored; false then.
static bool LearnKeys(void) {
    for (int16_t key = 1; key <= VK_COUNT; ++key) {
        IR_SetLearnedCode(key, 0);
    }
    for (int16_t step = 1; step <= VK_COUNT;) {
        DrawStep(step);
        if (CON_KeyHit()) {
            return false;
        }
        if (IR_LearnCode(step)) {
            ++step;
        } else if (keyQueue.Count() > 0) {
            // A button learnt before arrives as its key: only NEXT means something here.
            if (keyQueue.Pop() == VK_NEXT) {
                IR_ClearUnmatchedCode();
                IR_SetLearnedCode(step, 0);
                ++step;
            }
        }
    }
    GFX_Clear();
    LCD_Update();
    return true;
}

void RemoteControl::Init() {
    CON_Printf("Initializing RC ...\n");
    IR_CaptureStart();
    if (settings == 0) {
        return;
    }
    if (settings->HasSection(kSection)) {
        for (int16_t key = 1; key <= VK_COUNT; ++key) {
            IR_SetLearnedCode(key, settings->GetHex(kSection, kKeys[key].name, 0));
        }
        return;
    }
    if (LearnKeys()) {
        for (int i = 0; i < VK_COUNT; ++i) {
            int16_t key = kStoreOrder[i];
            settings->SetHex(kSection, kKeys[key].name, learnedCodes[key]);
        }
    }
}

RemoteControl::~RemoteControl() {
    IR_CaptureStop();
    CON_Printf("RC closed.\n");
}
