// Key codes and the key event queue: every user input reaches the application as a key code
// through one first-in-first-out ring of 16 entries. The remote control's frame decoder pushes
// from the timer-1 interrupt; the player, the browser and the learning dialog pop in the main
// task, and also push to chain one key's action to another.
#pragma once

#include <stdint.h>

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

#define KEY_QUEUE_SIZE 16

// The queued codes are keys[(head + i) mod 16] for i from 0 to count - 1, oldest first. The
// queue lives in static storage and needs no constructor: all zero is empty.
class KeyQueue {
public:
    // Queues a code; 0, negative codes and codes pushed into a full queue are lost silently.
    // Safe from an interrupt handler and from the main task.
    void Push(int16_t code);
    int16_t Count();
    // The oldest code; while the queue is empty, waits in 10 ms kernel sleeps. Main task only.
    int16_t Pop();

    int16_t keys[KEY_QUEUE_SIZE];
    int16_t head;           // index of the oldest code, 0..15
    volatile int16_t count; // number of queued codes, 0..16; the interrupt handler adds to it
};

extern KeyQueue keyQueue;
