// The key event queue: every user input reaches the application as a key code through one
// first-in-first-out ring of 16 entries. The remote control's frame decoder pushes from the
// timer-1 interrupt; the player, the browser and the learning dialog pop in the main task, and
// also push to chain one key's action to another.
#pragma once

#include "keycodes.h"

#include <stdint.h>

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
    // Empties the queue, as at power-on (the firmware's cold start).
    void Clear();

    int16_t keys[KEY_QUEUE_SIZE];
    int16_t head;           // index of the oldest code, 0..15
    volatile int16_t count; // number of queued codes, 0..16; the interrupt handler adds to it
};

extern KeyQueue keyQueue;
