#include "DmaController.h"

#include "../Board.h"
#include "Pio.h"

#include <algorithm>

namespace board {

namespace {
constexpr int kRequestPin[2] = {pio::kDrq0, pio::kDrq1};
constexpr uint32_t kAddressMask = 0xFFFFF;
} // namespace

void DmaController::Install() {
    board_.Io().Map(kFirstPort, kLastPort, this, "DMA controller");
    for (int ch = 0; ch < 2; ++ch) {
        pio_.Watch(kRequestPin[ch], [this, ch](int) { OnRequestInput(ch); });
        pio_.SetInputSync(kRequestPin[ch], [this, ch] { Sync(ch); });
    }
}

bool DmaController::RequestInput(int ch) const {
    const int bit = kRequestPin[ch & 1];
    return pio_.IsFunction(bit) && pio_.Level(bit);
}

uint32_t DmaController::Step(uint32_t address, uint16_t control, bool source) const {
    const bool inc = control & (source ? kSrcInc : kDestInc);
    const bool dec = control & (source ? kSrcDec : kDestDec);
    if (inc == dec) {
        return address;
    }
    const uint32_t size = (control & kWord) ? 2 : 1;
    return (inc ? address + size : address - size) & kAddressMask;
}

bool DmaController::CheckMemory(int ch, uint32_t address, uint32_t length) {
    if (board_.Ram().InsideBlock(address, length)) {
        return true;
    }
    if (!ch_[ch].memoryFaulted) {
        ch_[ch].memoryFaulted = true;
        board_.Fault("DMA channel %d reaches physical 0x%05X, outside every allocated block", ch,
                     address);
    }
    return false;
}

void DmaController::Transfer(int ch) {
    Channel& c = ch_[ch];
    const uint16_t ctl = c.control;
    const bool word = ctl & kWord;
    uint16_t value = 0;
    if (ctl & kSrcMemory) {
        if (CheckMemory(ch, c.source, word ? 2 : 1)) {
            value = word ? board_.Ram().Read16(c.source) : board_.Ram().Read8(c.source);
        }
    } else {
        value = board_.Io().Read(static_cast<uint16_t>(c.source), word);
    }
    if (ctl & kDestMemory) {
        if (CheckMemory(ch, c.destination, word ? 2 : 1)) {
            if (word) {
                board_.Ram().Write16(c.destination, value);
            } else {
                board_.Ram().Write8(c.destination, static_cast<uint8_t>(value));
            }
        }
    } else {
        board_.Io().Write(static_cast<uint16_t>(c.destination), value, word);
    }
    c.source = Step(c.source, ctl, true);
    c.destination = Step(c.destination, ctl, false);
    Counted(ch, ctl, 1);
}

void DmaController::Counted(int ch, uint16_t ctl, uint32_t n) {
    Channel& c = ch_[ch];
    c.transfers += n;
    c.count = static_cast<uint16_t>(c.count - n);
    if (c.count == 0 && StopsAtZero(ctl)) {
        c.control &= static_cast<uint16_t>(~kStart);
        if ((ctl & kTc) && (ctl & kInt)) {
            board_.Pic().Request(ch == 0 ? InterruptController::kDma0 : InterruptController::kDma1);
        }
    }
}

void DmaController::CatchUp(int ch, bool inclusive) {
    Channel& c = ch_[ch];
    if (c.busy) {
        return;
    }
    c.busy = true;
    const Time now = board_.Now();
    bool runs = true;
    while (c.control & kStart) {
        Time slot = c.nextSlot;
        if (Synchronised(c.control)) {
            if (!c.request && !c.latched) {
                break;
            }
            slot = std::max(slot, c.requestSince);
        }
        if (inclusive ? slot > now : slot >= now) {
            break;
        }
        c.latched = false;
        // The transfers due by now at one per slot, while the request stands.
        const int64_t due = c.request || !Synchronised(c.control)
                                ? ((inclusive ? now : now - 1) - slot) / kTransfer + 1
                                : 1;
        if (runs && due > 1) {
            if (TransferRun(ch, slot, due)) {
                continue;
            }
            runs = false; // single transfers for the rest of this catch-up
        }
        c.nextSlot = slot + kTransfer;
        Transfer(ch);
    }
    c.busy = false;
}

bool DmaController::TransferRun(int ch, Time first, int64_t due) {
    Channel& c = ch_[ch];
    const uint16_t ctl = c.control;
    // Byte transfers from incrementing memory to one fixed port.
    const bool fixedDestination = ((ctl & kDestInc) != 0) == ((ctl & kDestDec) != 0);
    if ((ctl & (kWord | kDestMemory | kSrcMemory | kSrcInc | kSrcDec)) != (kSrcMemory | kSrcInc) ||
        !fixedDestination) {
        return false;
    }
    int64_t n = due;
    if (StopsAtZero(ctl)) {
        n = std::min<int64_t>(n, c.count == 0 ? 65536 : c.count);
    }
    n = std::min<int64_t>(n, Memory::kSize - c.source); // no wrap within the run
    if (n < 2 || !board_.Ram().InsideBlock(c.source, static_cast<uint32_t>(n))) {
        return false; // one at a time, each checked
    }
    const size_t k = board_.Io().WriteBytes(static_cast<uint16_t>(c.destination),
                                            board_.Ram().Data() + c.source, static_cast<size_t>(n));
    if (k == 0) {
        return false;
    }
    c.nextSlot = first + static_cast<Time>(k) * kTransfer;
    c.source = (c.source + static_cast<uint32_t>(k)) & kAddressMask;
    Counted(ch, ctl, static_cast<uint32_t>(k));
    return true;
}

void DmaController::OnRequestInput(int ch) {
    Channel& c = ch_[ch];
    const bool level = RequestInput(ch);
    if (level == c.request) {
        return;
    }
    const Time now = board_.Now();
    if (!level) {
        // Transfers that began while the request stood are made; none from now on.
        CatchUp(ch, false);
        c.request = false;
    } else {
        CatchUp(ch, true);
        c.request = true;
        c.requestSince = now;
        if (c.control & kStart) {
            c.latched = true;
        }
        CatchUp(ch, true);
    }
    if (!c.busy) {
        Schedule(ch);
    }
}

void DmaController::Schedule(int ch) {
    Channel& c = ch_[ch];
    const bool wants = (c.control & kStart) && (!Synchronised(c.control) || c.request || c.latched);
    if (!wants) {
        board_.Events().Cancel(c.event);
        c.event = 0;
        return;
    }
    Time slot = c.nextSlot;
    if (Synchronised(c.control)) {
        slot = std::max(slot, c.requestSince);
    }
    slot = std::max(slot, board_.Now());
    // A latched edge alone owes one transfer, at its slot; a standing request a batch.
    int64_t ahead = Synchronised(c.control) && !c.request ? 0 : kBatch - 1;
    if (StopsAtZero(c.control)) {
        const int64_t left = c.count == 0 ? 65536 : c.count;
        ahead = std::min<int64_t>(ahead, left - 1);
    }
    const Time when = slot + ahead * kTransfer;
    if (c.event != 0 && when == c.scheduledAt) {
        return;
    }
    c.scheduledAt = when;
    board_.Events().Reschedule(&c.event, when, [this, ch] {
        ch_[ch].event = 0;
        CatchUp(ch, true);
        Schedule(ch);
    });
}

void DmaController::WriteControl(int ch, uint16_t value) {
    Channel& c = ch_[ch];
    const bool wasRunning = c.control & kStart;
    uint16_t start = c.control & kStart;
    if (value & kChange) {
        start = value & kStart;
    }
    if ((value & kSyncMask) == kSyncMask) {
        board_.Fault("DMA channel %d control 0x%04X: reserved synchronisation mode", ch, value);
        start = 0;
    } else if (value & kTimer2) {
        board_.NotModelled("DMA channel %d control 0x%04X: requests from timer 2", ch, value);
        start = 0;
    }
    c.control = static_cast<uint16_t>((value & ~(kChange | kStart)) | start);
    if (!wasRunning && start) {
        c.nextSlot = std::max(c.nextSlot, board_.Now());
        c.request = RequestInput(ch);
        c.requestSince = board_.Now();
        c.latched = false;
        c.memoryFaulted = false;
    }
}

uint32_t DmaController::Source(int ch) {
    Sync(ch);
    return ch_[ch & 1].source;
}
uint32_t DmaController::Destination(int ch) {
    Sync(ch);
    return ch_[ch & 1].destination;
}
uint16_t DmaController::Count(int ch) {
    Sync(ch);
    return ch_[ch & 1].count;
}
uint16_t DmaController::Control(int ch) {
    Sync(ch);
    return ch_[ch & 1].control;
}
bool DmaController::Running(int ch) {
    return (Control(ch) & kStart) != 0;
}

uint16_t DmaController::ReadPort(uint16_t port, bool word) {
    const int ch = (port >> 4) & 1;
    Sync(ch);
    const Channel& c = ch_[ch];
    uint16_t v = 0;
    switch ((port & 0x0F) & ~1u) {
    case kSourceLow:
        v = static_cast<uint16_t>(c.source);
        break;
    case kSourceHigh:
        v = static_cast<uint16_t>(c.source >> 16);
        break;
    case kDestinationLow:
        v = static_cast<uint16_t>(c.destination);
        break;
    case kDestinationHigh:
        v = static_cast<uint16_t>(c.destination >> 16);
        break;
    case kCountRegister:
        v = c.count;
        break;
    case kControlRegister:
        v = c.control;
        break;
    default:
        v = 0;
        break;
    }
    return !word && (port & 1u) ? v >> 8 : v;
}

void DmaController::WritePort(uint16_t port, uint16_t value, bool word) {
    (void)word; // the peripheral block takes every write as a word
    const int ch = (port >> 4) & 1;
    Channel& c = ch_[ch];
    CatchUp(ch, true);
    switch ((port & 0x0F) & ~1u) {
    case kSourceLow:
        c.source = (c.source & 0xF0000) | value;
        break;
    case kSourceHigh:
        c.source = (c.source & 0xFFFF) | (static_cast<uint32_t>(value & 0xF) << 16);
        break;
    case kDestinationLow:
        c.destination = (c.destination & 0xF0000) | value;
        break;
    case kDestinationHigh:
        c.destination = (c.destination & 0xFFFF) | (static_cast<uint32_t>(value & 0xF) << 16);
        break;
    case kCountRegister:
        c.count = value;
        break;
    case kControlRegister:
        WriteControl(ch, value);
        break;
    default:
        break;
    }
    CatchUp(ch, true);
    Schedule(ch);
}

} // namespace board
