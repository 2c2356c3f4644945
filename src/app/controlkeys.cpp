#include "controlkeys.h"

#include "../lib/keys/keyqueue.h"
#include "audiocontrol.h"
#include "numentry.h"
#include "screen.h"

bool HandleControlKey(int16_t code, NumberEntry& number) {
    switch (code) {
    case VK_VOL_UP:
        audio->StepVolumeUp();
        return true;
    case VK_VOL_DOWN:
        audio->StepVolumeDown();
        return true;
    case VK_DIMMER:
        screen->StepBrightnessUp();
        return true;
    case VK_BAL_LEFT:
        audio->StepBalanceLeft();
        return true;
    case VK_BAL_RIGHT:
        audio->StepBalanceRight();
        return true;
    case VK_BASS_BOOST:
        audio->SetBassBoost(!audio->BassBoost(), true);
        return true;
    case VK_PITCH_UP:
    case VK_PITCH_DOWN:
        return true;
    default:
        if (code >= VK_0 && code <= VK_9) {
            number.AddDigit((int16_t)(code - VK_0));
            return true;
        }
        return false;
    }
}
