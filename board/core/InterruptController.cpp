#include "InterruptController.h"

namespace board {

namespace {
constexpr uint16_t kEoi = 0xFF22;
constexpr uint16_t kMask = 0xFF28;
constexpr uint16_t kPriorityMask = 0xFF2A;
constexpr uint16_t kInService = 0xFF2C;
constexpr uint16_t kRequest = 0xFF2E;
constexpr uint16_t kStatus = 0xFF30;
constexpr uint16_t kTimerControl = 0xFF32;
constexpr uint16_t kDma0Control = 0xFF34;
constexpr uint16_t kDma1Control = 0xFF36;
constexpr int kTimerTypes[3] = {0x08, 0x12, 0x13};
constexpr uint16_t kControlMask = 0x0008;  // MSK of a source's control register
constexpr uint16_t kExternalMask = 0x00F0; // INT0..INT3 in the mask register (not modelled)
constexpr uint16_t kDmaBits =
    (1u << InterruptController::kDma0) | (1u << InterruptController::kDma1);
constexpr uint16_t kTimerBits = 0x0007; // status: IRT0..IRT2, which timer asked
constexpr uint16_t kDmaHalt = 0x8000;   // status: DHLT
} // namespace

void InterruptController::Request(Source source, int timer) {
    requests_ |= static_cast<uint16_t>(1u << source);
    if (source == kTimer) {
        timerPending_ |= static_cast<uint8_t>(1u << timer);
    }
}

int InterruptController::Level(int bit) const {
    return control_[bit] & 7;
}

bool InterruptController::Masked(int bit) const {
    return (control_[bit] & kControlMask) != 0;
}

int InterruptController::Best() const {
    int best = -1;
    for (int bit : {kTimer, kDma0, kDma1}) {
        if ((requests_ & (1u << bit)) == 0 || Masked(bit) || Level(bit) > priorityMask_) {
            continue;
        }
        if (best < 0 || Level(bit) < Level(best)) {
            best = bit;
        }
    }
    if (best < 0) {
        return -1;
    }
    // Anything in service at the same or a higher priority (lower level) blocks it.
    for (int bit : {kTimer, kDma0, kDma1}) {
        if ((inService_ & (1u << bit)) != 0 && Level(bit) <= Level(best)) {
            return -1;
        }
    }
    return best;
}

int InterruptController::PendingType() const {
    int bit = Best();
    if (bit < 0) {
        return -1;
    }
    if (bit == kTimer) {
        for (int t = 0; t < 3; ++t) {
            if (timerPending_ & (1u << t)) {
                return kTimerTypes[t];
            }
        }
        return kTimerTypes[0];
    }
    return bit == kDma0 ? 0x0A : 0x0B;
}

int InterruptController::Acknowledge() {
    int bit = Best();
    if (bit < 0) {
        return -1;
    }
    int type = PendingType();
    inService_ |= static_cast<uint16_t>(1u << bit);
    if (bit == kTimer) {
        for (int t = 0; t < 3; ++t) {
            if (type == kTimerTypes[t]) {
                timerPending_ &= static_cast<uint8_t>(~(1u << t));
            }
        }
        if (timerPending_ == 0) {
            requests_ &= static_cast<uint16_t>(~1u);
        }
    } else {
        requests_ &= static_cast<uint16_t>(~(1u << bit));
    }
    return type;
}

void InterruptController::EndOfInterrupt(uint16_t value) {
    if (value & 0x8000) {
        int best = -1;
        for (int bit : {kTimer, kDma0, kDma1}) {
            if ((inService_ & (1u << bit)) != 0 && (best < 0 || Level(bit) < Level(best))) {
                best = bit;
            }
        }
        if (best >= 0) {
            inService_ &= static_cast<uint16_t>(~(1u << best));
        }
        return;
    }
    int type = value & 0x1F;
    int bit = type == 0x08 || type == 0x12 || type == 0x13 ? kTimer
              : type == 0x0A                               ? kDma0
              : type == 0x0B                               ? kDma1
                                                           : -1;
    if (bit >= 0) {
        inService_ &= static_cast<uint16_t>(~(1u << bit));
    }
}

uint16_t InterruptController::ReadPort(uint16_t port, bool) {
    switch (port) {
    case kMask: {
        uint16_t mask = mask_;
        for (int bit : {kTimer, kDma0, kDma1}) {
            if (control_[bit] & kControlMask) {
                mask |= static_cast<uint16_t>(1u << bit);
            }
        }
        return mask;
    }
    case kPriorityMask:
        return priorityMask_;
    case kInService:
        return inService_;
    case kRequest:
        return requests_;
    case kStatus:
        return static_cast<uint16_t>(status_ | timerPending_);
    case kTimerControl:
        return control_[kTimer];
    case kDma0Control:
        return control_[kDma0];
    case kDma1Control:
        return control_[kDma1];
    default:
        return 0;
    }
}

void InterruptController::WritePort(uint16_t port, uint16_t value, bool) {
    switch (port) {
    case kEoi:
        EndOfInterrupt(value);
        break;
    case kMask:
        // The internal sources' bits are their control registers' mask bits.
        mask_ = value & kExternalMask;
        for (int bit : {kTimer, kDma0, kDma1}) {
            if (value & (1u << bit)) {
                control_[bit] |= kControlMask;
            } else {
                control_[bit] &= static_cast<uint16_t>(~kControlMask);
            }
        }
        break;
    case kPriorityMask:
        priorityMask_ = value & 7;
        break;
    case kInService:
        inService_ = value & 0x00FD;
        break;
    case kRequest:
        // Only the DMA sources' bits are writable: software may post or withdraw their
        // requests; the timer bit follows the status register.
        requests_ = static_cast<uint16_t>((requests_ & ~kDmaBits) | (value & kDmaBits));
        break;
    case kStatus:
        timerPending_ = static_cast<uint8_t>(value & kTimerBits);
        if (timerPending_ != 0) {
            requests_ |= 1u << kTimer;
        } else {
            requests_ &= static_cast<uint16_t>(~(1u << kTimer));
        }
        status_ = value & kDmaHalt;
        break;
    case kTimerControl:
        control_[kTimer] = value & 0x000F;
        break;
    case kDma0Control:
        control_[kDma0] = value & 0x000F;
        break;
    case kDma1Control:
        control_[kDma1] = value & 0x000F;
        break;
    default:
        break;
    }
}

} // namespace board
