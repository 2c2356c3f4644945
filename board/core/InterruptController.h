// The 80186 interrupt controller, master mode (ports 0xFF22..0xFF3E).
//
// Implements: the internal sources timer (types 0x08, 0x12, 0x13 for timers 0, 1, 2, sharing
// one request and in-service bit), DMA 0 (type 0x0A) and DMA 1 (type 0x0B); their control
// registers (priority level in bits 2..0, mask in bit 3); the mask, priority-mask and
// in-service registers; the request register, whose DMA bits are writable (software posts or
// withdraws those requests); the status register, whose bits 0..2 (IRT0..IRT2) show which
// timer's request is pending and may be written; the non-specific end-of-interrupt (0x8000 to
// 0xFF22) and the specific one (the source's type in the low bits). A source in service blocks
// itself and every source of equal or lower priority until its end-of-interrupt. The mask register
// and the control registers' mask bits (bit 3) are one bit per source, seen in both places: writing
// either changes what the other reads. Left out: the external inputs INT0..INT3, cascade and slave
// modes, the poll registers, and the DMA halt bit of the status register (bit 15: stored and read
// back, the channels run on). Where the data sheet leaves the reset state to the BIOS: the board's
// BIOS unmasks the timer (level 0) and both DMA sources (levels 1 and 2), as the SC12 BIOS does.
#pragma once

#include "Bus.h"

#include <cstdint>

namespace board {

class InterruptController : public PortDevice {
public:
    enum Source { kTimer = 0, kDma0 = 2, kDma1 = 3 };
    static constexpr uint16_t kFirstPort = 0xFF22;
    static constexpr uint16_t kLastPort = 0xFF3E;

    // A peripheral's interrupt request (edge: latched until acknowledged). For the timer
    // source, which timer (0, 1 or 2) asked.
    void Request(Source source, int timer = 0);

    // The highest-priority request that may interrupt now, or -1: its vector type.
    int PendingType() const;
    // Whether any source asks (a cheap first test before PendingType).
    bool Asked() const { return requests_ != 0; }
    // The processor takes the pending interrupt: in-service set, request cleared.
    int Acknowledge();

    uint16_t InService() const { return inService_; }
    uint16_t Requests() const { return requests_; }

    uint16_t ReadPort(uint16_t port, bool word) override;
    void WritePort(uint16_t port, uint16_t value, bool word) override;

private:
    int Level(int bit) const;
    bool Masked(int bit) const;
    int Best() const; // source bit of the best pending request, or -1
    void EndOfInterrupt(uint16_t value);

    // timer, (unused), DMA0, DMA1: levels 0, 1 and 2 unmasked, as the BIOS leaves them
    uint16_t control_[4] = {0x0000, 0x000F, 0x0001, 0x0002};
    uint16_t mask_ = 0; // the external inputs' bits only
    uint16_t priorityMask_ = 7;
    uint16_t inService_ = 0;
    uint16_t requests_ = 0;
    uint8_t timerPending_ = 0; // bit t: timer t asked (the status register's IRT bits)
    uint16_t status_ = 0;      // DHLT as written
};

} // namespace board
