// The key codes: every user input reaches the application as one of these small integers. A
// remote button's code is the index of its learnt code (the remote control's table), and the
// settings section RC_KEYS names them without the VK_ prefix.
#pragma once

// A remote button's key code is the index of its learnt code, so this is also the order in
// which the learning dialog asks for the buttons. 0 means no key and is never queued.
enum VK_KEY {
    VK_PLAY = 1,
    VK_STOP = 2,
    VK_PAUSE = 3,
    VK_PREV = 4,
    VK_NEXT = 5,
    VK_FAST_REWIND = 6,
    VK_FAST_FORWARD = 7,
    VK_0 = 8,
    VK_1 = 9,
    VK_2 = 10,
    VK_3 = 11,
    VK_4 = 12,
    VK_5 = 13,
    VK_6 = 14,
    VK_7 = 15,
    VK_8 = 16,
    VK_9 = 17,
    VK_VOL_UP = 18,
    VK_VOL_DOWN = 19,
    VK_REPEAT = 20,
    VK_DIMMER = 21,
    VK_PITCH_UP = 22,
    VK_PITCH_DOWN = 23,
    VK_BAL_LEFT = 24,
    VK_BAL_RIGHT = 25,
    VK_MUTE = 26,
    VK_BASS_BOOST = 27,
    VK_POWER = 28,
    VK_COUNT = 28
};
