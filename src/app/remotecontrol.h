// The remote control: starts the infrared capture and fills the table of learnt codes, from the
// settings section RC_KEYS or, when that section is missing, by the learning dialog on the LCD,
// which asks for the 28 functions one by one. Its state is the capture's: the object holds no
// data and has no global pointer.
#pragma once

#include <stdint.h>

class RemoteControl {
public:
    // Touches no hardware and no settings.
    RemoteControl() {}
    // Stops the capture and puts the timer-1 interrupt back: "RC closed."
    ~RemoteControl();

    // "Initializing RC ...", starts the capture, then loads RC_KEYS or runs the learning
    // dialog (which needs the display with its font and the settings). A console key ends the
    // dialog with nothing stored, the key left unread.
    void Init();

private:
    RemoteControl(const RemoteControl&);
    RemoteControl& operator=(const RemoteControl&);
};

// The key name in section RC_KEYS of a key code 1 to 28 (empty for any other).
const char* RC_KeyName(int16_t key);
