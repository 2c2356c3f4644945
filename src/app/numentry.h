// Typed track numbers: the digit keys build a number that shows in a "Jump to:" pop-up and
// counts as entered once no digit has come for more than two seconds of the calendar clock, or
// at once when no further digit could be accepted. The player and the browser own one each.
#pragma once

#include <stdint.h>

class NumberEntry {
public:
    explicit NumberEntry(int16_t limit);

    // Appends a digit 0..9; a digit after a pause starts a new number, and a number above the
    // limit is dropped.
    void AddDigit(int16_t digit);
    void Clear();
    // The number once it is complete, otherwise 0.
    int16_t Result();
    // The pop-up while a number is pending; nothing otherwise. Does not send the screen.
    void Draw();

private:
    bool Idle() const;

    int16_t value;
    int16_t limit;
    uint32_t lastDigit; // 0 forces completion at the next Result
    uint32_t now;
};
