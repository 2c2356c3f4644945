#include "remotecontrol.h"

#include "../lib/keys/keyqueue.h"
#include "../platform/console.h"
#include "../remote/ircapture.h"
#include "../settings/settings.h"
#include "learnscreen.h"

static const char kSection[] = "RC_KEYS";

// By key code: its key in section RC_KEYS.
static const char* const kKeyNames[VK_COUNT + 1] = {
    "",         "PLAY",      "STOP",        "PAUSE",
    "PREV",     "NEXT",      "FAST_REWIND", "FAST_FORWARD",
    "0",        "1",         "2",           "3",
    "4",        "5",         "6",           "7",
    "8",        "9",         "VOL_UP",      "VOL_DOWN",
    "REPEAT",   "DIMMER",    "PITCH_UP",    "PITCH_DOWN",
    "BAL_LEFT", "BAL_RIGHT", "MUTE",        "BASS_BOOST",
    "POWER",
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

const char* RC_KeyName(int16_t key) {
    return key >= 1 && key <= VK_COUNT ? kKeyNames[key] : "";
}

// Asks for each function in turn until a code that matches no learnt one arrives; NEXT skips.
// The passes do not sleep: the screen is redrawn until something arrives. A console key ends
// the dialog with nothing stored; false then.
static bool LearnKeys(void) {
    for (int16_t key = 1; key <= VK_COUNT; ++key) {
        IR_SetLearnedCode(key, 0);
    }
    for (int16_t step = 1; step <= VK_COUNT;) {
        DrawLearnStep(step);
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
    ClearLearnScreen();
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
            IR_SetLearnedCode(key, settings->GetHex(kSection, kKeyNames[key], 0));
        }
        return;
    }
    if (LearnKeys()) {
        for (int i = 0; i < VK_COUNT; ++i) {
            int16_t key = kStoreOrder[i];
            settings->SetHex(kSection, kKeyNames[key], learnedCodes[key]);
        }
    }
}

RemoteControl::~RemoteControl() {
    IR_CaptureStop();
    CON_Printf("RC closed.\n");
}
