// The two DMA channels of the 80186 (ports 0xFFC0..0xFFCA channel 0, 0xFFD0..0xFFDA channel 1).
//
// Implements, per channel: 20-bit source and destination pointers (the high registers hold bits
// 19..16; a pointer carries into them as it counts), each in memory (the board's 1 MiB, by
// physical address, wrapping at 1 MiB) or in I/O space (its low 16 bits are the port, reached
// through the board's bus, so the device or timer there sees each access at its time); pointers
// increment, decrement or stay (both bits set: they stay) by 1 for bytes, 2 for words; the
// transfer count, decremented by each transfer; the control word with its change bit (bit 2,
// reads 0: only a write with it set changes the start bit) and start bit (bit 1, cleared by the
// channel at terminal count); terminal count is the count reaching 0 with TC (bit 9) set, and
// for an unsynchronised channel the count reaching 0 whatever TC says; a count of 0 at the
// start gives 65536 transfers; the interrupt at terminal count (bit 8, raised only with TC set
// as well: channel 0 -> interrupt controller source DMA 0, type 0x0A; channel 1 -> DMA 1, type
// 0x0B). Unsynchronised channels move one transfer every two bus cycles (400 ns) from the
// moment they start. Source- and destination-synchronised channels transfer while their request
// input stands: the request input of channel 0 is PIO 12 and of channel 1 PIO 13, seen only
// while that pin is in its peripheral function (mode 0, direction 0); anything else is no
// request, and the transfer pauses where it is. A rising edge of the request is latched and
// always gives one transfer, at that instant when the channel is free, else at its next free
// slot, so a device may pulse the line (an infrared edge is one transfer of the timer count
// read at the edge's time); a request held high gives one transfer every 400 ns.
// Progress is lazy: transfers are made when the channel's registers are accessed, when its
// request input changes, and at an event every 32 transfers (and at terminal count, and at the
// slot of a latched edge), each transfer at or after its due time. A device that drops its
// request in answer to a transfer stops the channel after that transfer; one that drops it
// from an event of its own calls Pio::SyncInput on the request pin first, so that the transfers
// owed up to then reach it before it changes its state. Byte transfers from memory to one port
// whose device takes runs (PortDevice::WriteBytes) are handed over as one run of the bytes owed
// by now, checked against the allocated blocks once; the device sees what single transfers
// would give it, at the same times.
// Left out: bus cycles stolen from the processor, competition between the two channels for
// the bus, wait states on DMA accesses, the extra idle cycles of destination synchronisation,
// and the relative priority bit (stored only). Requests from timer 2 (bit 4) are not modelled
// and the reserved synchronisation mode (bits 7..6 = 11) is a board fault; such a channel does
// not run. A memory access outside every allocated block is a board fault (once per start).
#pragma once

#include "../core/Bus.h"
#include "../core/Scheduler.h"
#include "../core/Time.h"

#include <cstdint>

namespace board {

class Board;
class Pio;

inline constexpr const char* kDmaName = "dma";

class DmaController : public PortDevice {
public:
    static constexpr uint16_t kFirstPort = 0xFFC0;
    static constexpr uint16_t kLastPort = 0xFFDB;
    // Each channel's register block, and the registers' offsets in it.
    static constexpr uint16_t kChannel0 = 0xFFC0, kChannel1 = 0xFFD0;
    static constexpr uint16_t kSourceLow = 0x0, kSourceHigh = 0x2;
    static constexpr uint16_t kDestinationLow = 0x4, kDestinationHigh = 0x6;
    static constexpr uint16_t kCountRegister = 0x8, kControlRegister = 0xA;
    static constexpr uint16_t Port(int ch, uint16_t offset) {
        return static_cast<uint16_t>((ch == 0 ? kChannel0 : kChannel1) + offset);
    }
    static constexpr Time kTransfer = 400 * kNanosecond; // two bus cycles
    static constexpr int kBatch = 32;

    // Control word bits.
    static constexpr uint16_t kDestMemory = 0x8000, kDestDec = 0x4000, kDestInc = 0x2000;
    static constexpr uint16_t kSrcMemory = 0x1000, kSrcDec = 0x0800, kSrcInc = 0x0400;
    static constexpr uint16_t kTc = 0x0200, kInt = 0x0100, kSyncMask = 0x00C0;
    static constexpr uint16_t kSrcSync = 0x0040, kDestSync = 0x0080, kPriority = 0x0020;
    static constexpr uint16_t kTimer2 = 0x0010, kChange = 0x0004, kStart = 0x0002;
    static constexpr uint16_t kWord = 0x0001;

    DmaController(Board& board, Pio& pio) : board_(board), pio_(pio) {}
    // Maps the ports and connects the request inputs to the PIO pins.
    void Install();

    // ---- the channel's state as of now (brings the channel up to date first)
    uint32_t Source(int ch);
    uint32_t Destination(int ch);
    uint16_t Count(int ch);
    uint16_t Control(int ch);
    bool Running(int ch);
    // Whether the channel's request input stands now.
    bool RequestInput(int ch) const;
    // Transfers made since power-on.
    uint64_t Transfers(int ch) const { return ch_[ch & 1].transfers; }
    // Brings the channel up to the current virtual time (a device that drops its request from
    // its own event reaches this through Pio::SyncInput first).
    void Sync(int ch) {
        CatchUp(ch & 1, true);
        Schedule(ch & 1);
    }

    uint16_t ReadPort(uint16_t port, bool word) override;
    void WritePort(uint16_t port, uint16_t value, bool word) override;

private:
    struct Channel {
        uint32_t source = 0, destination = 0; // 20 bits
        uint16_t count = 0;
        uint16_t control = 0; // start bit included, change bit never
        Time nextSlot = 0;    // earliest time of the next transfer
        bool request = false; // request input as last seen
        bool latched = false; // a request edge not yet served
        Time requestSince = 0;
        bool busy = false; // inside its catch-up
        bool memoryFaulted = false;
        uint64_t transfers = 0;
        Scheduler::EventId event = 0;
        Time scheduledAt = 0;
    };

    static bool Synchronised(uint16_t control) { return (control & kSyncMask) != 0; }
    // An unsynchronised channel ends at count 0 whatever TC says; a synchronised one only
    // with TC.
    static bool StopsAtZero(uint16_t control) { return (control & kTc) || !Synchronised(control); }
    // Makes every transfer due by now (inclusive: also those due exactly now).
    void CatchUp(int ch, bool inclusive);
    void Transfer(int ch);
    // Makes up to `due` transfers (due > 1), the first at slot `first`, at once when they are bytes
    // from memory to one port inside an allocated block, as many single transfers would (the device
    // takes them as a run, Bus::WriteBytes); false when they are not, the port takes no runs, or
    // not all of them lie inside a block.
    bool TransferRun(int ch, Time first, int64_t due);
    // Counts n transfers made with control word ctl; terminal count at the last.
    void Counted(int ch, uint16_t ctl, uint32_t n);
    uint32_t Step(uint32_t address, uint16_t control, bool source) const;
    bool CheckMemory(int ch, uint32_t address, uint32_t length);
    void OnRequestInput(int ch);
    void Schedule(int ch);
    void WriteControl(int ch, uint16_t value);

    Board& board_;
    Pio& pio_;
    Channel ch_[2];
};

} // namespace board
