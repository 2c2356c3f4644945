// The learning dialog's screen: which of the 28 functions the remote is asked for, and from the
// eighth on how to skip one.
#pragma once

#include <stdint.h>

// The label the dialog shows for a key code 1 to 28 (empty for any other).
const char* LearnLabel(int16_t key);
// Composes the screen for the step (the key code asked for) and sends it to the LCD.
void DrawLearnStep(int16_t step);
// The blank screen the dialog leaves behind.
void ClearLearnScreen(void);
