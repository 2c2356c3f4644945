#include "Pio.h"

#include "../Board.h"

#include <cstdio>

namespace board {

int PioBitOfApiPin(int apiPin) {
    for (const ApiPin& p : kApiPins) {
        if (p.apiPin == apiPin) {
            return p.pioBit;
        }
    }
    return -1;
}

void Pio::Install() {
    board_.Io().Map(kFirstPort, kLastPort, this, "PIO");
}

Pio::Pio(Board& board) : board_(board) {
    // Chip selects rest high; an undriven DMA request input stands for no request.
    functionLevel_ = ~((1u << pio::kDrq0) | (1u << pio::kDrq1));
    levels_ = ComputeLevels();
}

Pio::Kind Pio::KindOf(int bit) const {
    bool m = (mode_ >> bit) & 1u;
    bool d = (direction_ >> bit) & 1u;
    if (!m) {
        return d ? Kind::kInputPull : Kind::kFunction;
    }
    return d ? Kind::kInputFloating : Kind::kOutput;
}

uint32_t Pio::ComputeLevels() const {
    const uint32_t function = ~mode_ & ~direction_;
    const uint32_t pulled = ~mode_ & direction_;
    const uint32_t output = mode_ & ~direction_;
    const uint32_t floating = mode_ & direction_; // floats high
    const uint32_t undriven = (pulled & ~pullDown_) | (function & functionLevel_) | floating;
    const uint32_t input = (driven_ & drivenLevel_) | (~driven_ & undriven);
    return (output & data_) | (~output & input);
}

void Pio::Record(int bit, bool level) {
    const Time now = board_.Now();
    if (recording_) {
        if (edges_.size() >= 2 * kEdgesKept) {
            edges_.erase(edges_.begin(), edges_.begin() + kEdgesKept);
        }
        edges_.push_back(PinEdge{now, bit, level});
    }
    if (vcd_ != nullptr) {
        VcdChange(bit, level, now);
    }
}

void Pio::VcdWrite(int bit, bool level, Time at) {
    if (at != vcdLast_) {
        std::fprintf(vcd_, "#%lld\n", static_cast<long long>(at));
        vcdLast_ = at;
    }
    std::fprintf(vcd_, "%d%c\n", level ? 1 : 0, '!' + bit);
    vcdChanged_[static_cast<size_t>(bit)] = at;
}

void Pio::VcdFlush(Time t) {
    while (vcdHeldCount_ > 0) {
        int first = -1;
        for (int bit = 0; bit < 32; ++bit) {
            const VcdHeld& h = vcdHeld_[static_cast<size_t>(bit)];
            if (h.held && h.at <= t &&
                (first < 0 || h.at < vcdHeld_[static_cast<size_t>(first)].at)) {
                first = bit;
            }
        }
        if (first < 0) {
            return;
        }
        VcdHeld& h = vcdHeld_[static_cast<size_t>(first)];
        h.held = false;
        --vcdHeldCount_;
        VcdWrite(first, h.level, h.at);
    }
}

void Pio::VcdChange(int bit, bool level, Time now) {
    VcdFlush(now);
    VcdHeld& h = vcdHeld_[static_cast<size_t>(bit)];
    if (h.held) {
        // The pin changes again before its held level was drawn: that one shows from now.
        h.held = false;
        --vcdHeldCount_;
        VcdWrite(bit, h.level, now);
    }
    if (vcdChanged_[static_cast<size_t>(bit)] == now) {
        h = VcdHeld{now + kVcdPulse, level, true};
        ++vcdHeldCount_;
        return;
    }
    VcdWrite(bit, level, now);
}

void Pio::UpdateLines() {
    if (updating_) {
        again_ = true;
        return;
    }
    updating_ = true;
    do {
        again_ = false;
        const uint32_t levels = ComputeLevels();
        const uint32_t edges = levels ^ levels_;
        const uint32_t changed = edges | (mode_ ^ seenMode_) | (direction_ ^ seenDirection_);
        if (changed == 0) {
            break;
        }
        levels_ = levels;
        seenMode_ = mode_;
        seenDirection_ = direction_;
        for (uint32_t rest = edges; rest != 0; rest &= rest - 1) {
            const int bit = __builtin_ctz(rest);
            Record(bit, (levels >> bit) & 1u);
        }
        // Watchers may drive pins in turn; the loop picks their changes up.
        for (size_t i = 0; i < watchers_.size(); ++i) {
            const auto& [bit, watcher] = watchers_[i];
            if (changed & (1u << bit)) {
                watcher(bit);
            }
        }
    } while (again_);
    updating_ = false;
}

void Pio::SetMode(uint32_t mask, uint32_t value) {
    mode_ = (mode_ & ~mask) | (value & mask);
    UpdateLines();
}

void Pio::SetDirection(uint32_t mask, uint32_t value) {
    direction_ = (direction_ & ~mask) | (value & mask);
    UpdateLines();
}

void Pio::SetLatch(uint32_t mask, uint32_t value) {
    data_ = (data_ & ~mask) | (value & mask);
    UpdateLines();
}

void Pio::SetKind(uint32_t mask, Kind kind) {
    const bool m = kind == Kind::kOutput || kind == Kind::kInputFloating;
    const bool d = kind == Kind::kInputPull || kind == Kind::kInputFloating;
    mode_ = m ? mode_ | mask : mode_ & ~mask;
    direction_ = d ? direction_ | mask : direction_ & ~mask;
    UpdateLines();
}

void Pio::SetPull(int bit, Pull pull) {
    if (pull == Pull::kDown) {
        pullDown_ |= 1u << bit;
    } else {
        pullDown_ &= ~(1u << bit);
    }
    UpdateLines();
}

void Pio::Drive(int bit, bool level) {
    driven_ |= 1u << bit;
    if (level) {
        drivenLevel_ |= 1u << bit;
    } else {
        drivenLevel_ &= ~(1u << bit);
    }
    UpdateLines();
}

void Pio::Release(int bit) {
    driven_ &= ~(1u << bit);
    UpdateLines();
}

void Pio::Pulse(int bit) {
    const uint32_t b = 1u << bit;
    const bool wasDriven = (driven_ & b) != 0;
    const bool wasLevel = (drivenLevel_ & b) != 0;
    Drive(bit, true);
    if (wasDriven) {
        Drive(bit, wasLevel);
    } else {
        Drive(bit, false);
        Release(bit);
    }
}

void Pio::SetFunctionLevel(int bit, bool level) {
    if (level) {
        functionLevel_ |= 1u << bit;
    } else {
        functionLevel_ &= ~(1u << bit);
    }
    UpdateLines();
}

void Pio::StartVcd(std::FILE* out) {
    vcd_ = out;
    std::fputs("$timescale 1ns $end\n$scope module pio $end\n", vcd_);
    for (int bit = 0; bit < 32; ++bit) {
        int api = -1;
        for (const ApiPin& p : kApiPins) {
            if (p.pioBit == bit) {
                api = p.apiPin;
            }
        }
        if (api >= 0) {
            std::fprintf(vcd_, "$var wire 1 %c pio%d_api%d $end\n", '!' + bit, bit, api);
        } else {
            std::fprintf(vcd_, "$var wire 1 %c pio%d $end\n", '!' + bit, bit);
        }
    }
    vcdLast_ = board_.Now();
    vcdChanged_.fill(-1);
    vcdHeld_ = {};
    vcdHeldCount_ = 0;
    std::fprintf(vcd_, "$upscope $end\n$enddefinitions $end\n#%lld\n$dumpvars\n",
                 static_cast<long long>(vcdLast_));
    for (int bit = 0; bit < 32; ++bit) {
        std::fprintf(vcd_, "%d%c\n", static_cast<int>((levels_ >> bit) & 1u), '!' + bit);
    }
    std::fputs("$end\n", vcd_);
}

void Pio::EndVcd(Time end) {
    if (vcd_ == nullptr) {
        return;
    }
    VcdFlush(kNever);
    if (end > vcdLast_) {
        std::fprintf(vcd_, "#%lld\n", static_cast<long long>(end));
    }
    vcd_ = nullptr;
}

uint16_t Pio::ReadPort(uint16_t port, bool word) {
    const uint16_t reg = port & ~1u;
    uint32_t value = 0;
    switch (reg) {
    case kMode0:
    case kMode1:
        value = mode_;
        break;
    case kDirection0:
    case kDirection1:
        value = direction_;
        break;
    case kData0:
    case kData1:
        value = levels_;
        break;
    default:
        return word ? 0xFFFF : 0xFF;
    }
    const bool high = reg >= kMode1;
    uint16_t half = static_cast<uint16_t>(high ? value >> 16 : value);
    if (!word && (port & 1u)) {
        return half >> 8;
    }
    return half;
}

void Pio::WritePort(uint16_t port, uint16_t value, bool word) {
    const uint16_t reg = port & ~1u;
    if (reg > kData1) {
        return;
    }
    const bool high = reg >= kMode1;
    uint32_t mask = 0xFFFF;
    uint32_t v = value;
    if (!word) {
        if (port & 1u) {
            mask = 0xFF00;
            v = static_cast<uint32_t>(value & 0xFF) << 8;
        } else {
            mask = 0x00FF;
        }
    }
    if (high) {
        mask <<= 16;
        v <<= 16;
    }
    switch (reg) {
    case kMode0:
    case kMode1:
        SetMode(mask, v);
        break;
    case kDirection0:
    case kDirection1:
        SetDirection(mask, v);
        break;
    default:
        SetLatch(mask, v);
        break;
    }
}

} // namespace board
