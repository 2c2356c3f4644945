// The keys that mean the same in the browser's list and in the player: volume, balance, bass
// boost and the backlight (each with its pop-up), the digits of a track number, and the pitch
// keys, which do nothing.
#pragma once

#include <stdint.h>

class NumberEntry;

// Carries out the key and returns true, or returns false for a key that is not one of these.
bool HandleControlKey(int16_t code, NumberEntry& number);
