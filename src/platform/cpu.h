// The processor half of the firmware's doorway to the hardware.
//
// Everything the firmware does with the controller goes through these few primitives: port
// input and output, software interrupts with a register block, the interrupt vector table,
// interrupt masking, far memory and the calendar clock. On the SC12 each one is a line or two
// over the compiler's run-time library (inportb, int86x, getvect/setvect, disable/enable,
// farmalloc, time); on a development machine the virtual board answers them.
#pragma once

#include "compiler.h"

#include <stddef.h>
#include <stdint.h>

// ---- Port input and output (the 80186 I/O space: peripheral control block, external bus)
uint8_t CPU_InByte(uint16_t port);
uint16_t CPU_InWord(uint16_t port);
void CPU_OutByte(uint16_t port, uint8_t value);
void CPU_OutWord(uint16_t port, uint16_t value);

// ---- Software interrupts: the BIOS, kernel and hardware-API services.
// The block goes in with the caller's registers and comes back with the service's results.
struct CPU_REGS {
    uint16_t ax, bx, cx, dx, si, di;
    uint16_t ds, es;
    uint16_t flags; // bit 0 is the carry flag on return
};
// The carry flag of CPU_REGS.flags: set on return when a service failed.
#define CPU_FLAG_CF 0x0001

inline uint8_t CPU_HighByte(uint16_t word) {
    return (uint8_t)(word >> 8);
}
inline uint8_t CPU_LowByte(uint16_t word) {
    return (uint8_t)(word & 0xFF);
}
inline uint16_t CPU_MakeWord(uint8_t high, uint8_t low) {
    return (uint16_t)((high << 8) | low);
}

void CPU_Interrupt(uint8_t number, CPU_REGS* regs);

// ---- Hardware interrupts.
// A handler runs with interrupts masked. It either chains to the handler it replaced
// (CPU_CallHandler, as an interrupt call) or sends the end-of-interrupt itself.
typedef void (*CPU_HANDLER)(void);

CPU_HANDLER CPU_GetVector(uint8_t type);
void CPU_SetVector(uint8_t type, CPU_HANDLER handler);
void CPU_CallHandler(CPU_HANDLER handler);

// Masks interrupts and returns the previous flags, for CPU_RestoreInterrupts.
uint16_t CPU_DisableInterrupts(void);
void CPU_RestoreInterrupts(uint16_t flags);
void CPU_EnableInterrupts(void);
#define CPU_FLAG_IF 0x0200

// One step of a loop that waits for an interrupt or a device (the chip would just spin).
void CPU_Idle(void);

// A busy-wait of the given number of iterations of a tight loop (two NOPs and a LOOP each,
// about 22 clocks at 20 MHz), for the short delays devices need between accesses.
void CPU_Spin(uint32_t iterations);

// Ends the program at once, without running destructors (the run-time library's abort).
PLATFORM_NORETURN void CPU_Abort(void);
// Ends the program at once with an exit status (the run-time library's exit); the destructors
// of the functions still running do not run.
PLATFORM_NORETURN void CPU_Exit(int status);

// ---- Far memory: the controller's 20-bit address space, reached by segment:offset pointers.
typedef uint32_t FARPTR; // segment in the high half, offset in the low half

inline FARPTR FP_Make(uint16_t segment, uint16_t offset) {
    return ((FARPTR)segment << 16) | offset;
}
inline uint16_t FP_Seg(FARPTR p) {
    return (uint16_t)(p >> 16);
}
inline uint16_t FP_Off(FARPTR p) {
    return (uint16_t)(p & 0xFFFF);
}
// The physical address, segment x 16 + offset, wrapping at 1 MiB.
inline uint32_t FP_Linear(FARPTR p) {
    return (((uint32_t)FP_Seg(p) << 4) + FP_Off(p)) & 0xFFFFFu;
}
// A normalised pointer to a physical address (offset below 16).
inline FARPTR FP_FromLinear(uint32_t linear) {
    linear &= 0xFFFFFu;
    return FP_Make((uint16_t)(linear >> 4), (uint16_t)(linear & 0xF));
}

// A block of far memory, or 0 when the far heap cannot supply it.
FARPTR CPU_FarAlloc(uint32_t bytes);
void CPU_FarFree(FARPTR block);
// Direct access to length bytes of far memory starting at p (what dereferencing a far pointer
// does on the chip). The range must lie inside the address space.
uint8_t* CPU_FarBytes(FARPTR p, uint32_t length);
// The far address of one of the program's own static objects of the given size (on the chip the
// data segment and the object's offset). It stays the same for the program's lifetime, and asking
// for it allocates nothing, so an interrupt handler may use it to hand a service a result
// variable. Reach the object's bytes through CPU_FarBytes of that address.
FARPTR CPU_FarStatic(const void* object, uint32_t bytes);

// ---- The processor's own work
// The clocks (20 MHz) the processor spends on the caller's work since its last doorway call, as
// estimated in cost.h. On the chip the work takes its time by itself and the call compiles to
// nothing; on the virtual board the clocks become virtual time, taken before the next doorway
// call (or at once when they reach a millisecond, so that an interrupt is not held back longer).
#if defined(PLATFORM_ON_CHIP)
inline void CPU_Work(uint32_t) {}
#else
void CPU_Work(uint32_t clocks);
#endif

// ---- Calendar time in whole seconds (the run-time library's time()).
uint32_t CPU_Time(void);
