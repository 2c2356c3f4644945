#include "keyqueue.h"

#include "../../platform/cpu.h"
#include "../../platform/services.h"

KeyQueue keyQueue;

// The main task's Push and Pop each read and then update head and count; a push from the
// remote-control interrupt between those steps would land in the wrong slot or be lost. Both
// therefore run with interrupts masked. In the interrupt handler they are masked already, and
// the masking here just keeps them so.

void KeyQueue::Push(int16_t code) {
    if (code <= 0) {
        return;
    }
    uint16_t flags = CPU_DisableInterrupts();
    if (count < KEY_QUEUE_SIZE) {
        keys[(head + count) % KEY_QUEUE_SIZE] = code;
        count = (int16_t)(count + 1);
    }
    CPU_RestoreInterrupts(flags);
}

int16_t KeyQueue::Count() {
    return count;
}

int16_t KeyQueue::Pop() {
    // Only the main task takes codes out, so once a code is there it stays until taken.
    while (count == 0) {
        RTOS_Sleep(10);
    }
    uint16_t flags = CPU_DisableInterrupts();
    int16_t code = keys[head];
    head = (int16_t)((head + 1) % KEY_QUEUE_SIZE);
    count = (int16_t)(count - 1);
    CPU_RestoreInterrupts(flags);
    return code;
}

void KeyQueue::Clear() {
    uint16_t flags = CPU_DisableInterrupts();
    head = 0;
    count = 0;
    for (int16_t i = 0; i < KEY_QUEUE_SIZE; ++i) {
        keys[i] = 0;
    }
    CPU_RestoreInterrupts(flags);
}
