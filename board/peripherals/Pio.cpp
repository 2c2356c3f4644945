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

void Pio::Reset() {
    mode_ = direction_ = data_ = 0;
    pullDown_ = 0;
    driven_ = drivenLevel_ = 0;
    // Chip selects rest high; an undriven DMA request input stands for no request.
    functionLevel_ = ~((1u << pio::kDrq0) | (1u << pio::kDrq1));
    edges_.clear();
    for (int bit = 0; bit < 32; ++bit) {
        kinds_[bit] = KindOf(bit);
    }
    levels_ = 0;
    for (int bit = 0; bit < 32; ++bit) {
        levels_ |= static_cast<uint32_t>(ComputeLevel(bit)) << bit;
    }
    startLevels_ = levels_;
}

Pio::Kind Pio::KindOf(int bit) const {
    bool m = (mode_ >> bit) & 1u;
    bool d = (direction_ >> bit) & 1u;
    if (!m) {
        return d ? Kind::kInputPull : Kind::kFunction;
    }
    return d ? Kind::kInputFloating : Kind::kOutput;
}

bool Pio::ComputeLevel(int bit) const {
    const uint32_t b = 1u << bit;
    Kind kind = KindOf(bit);
    if (kind == Kind::kOutput) {
        return (data_ & b) != 0;
    }
    if (driven_ & b) {
        return (drivenLevel_ & b) != 0;
    }
    switch (kind) {
    case Kind::kInputPull:
        return (pullDown_ & b) == 0;
    case Kind::kFunction:
        return (functionLevel_ & b) != 0;
    default:
        return true; // floating
    }
}

void Pio::UpdateLines() {
    if (updating_) {
        again_ = true;
        return;
    }
    updating_ = true;
    do {
        again_ = false;
        uint32_t changed = 0;
        for (int bit = 0; bit < 32; ++bit) {
            const uint32_t b = 1u << bit;
            bool level = ComputeLevel(bit);
            Kind kind = KindOf(bit);
            if (level != ((levels_ & b) != 0)) {
                levels_ ^= b;
                if (recording_) {
                    edges_.push_back(PinEdge{board_.Now(), bit, level});
                }
                changed |= b;
            }
            if (kind != kinds_[bit]) {
                kinds_[bit] = kind;
                changed |= b;
            }
        }
        if (changed != 0) {
            // Watchers may drive pins in turn; the loop picks their changes up.
            for (size_t i = 0; i < watchers_.size(); ++i) {
                int bit = watchers_[i].first;
                if (changed & (1u << bit)) {
                    Watcher w = watchers_[i].second;
                    w(bit);
                }
            }
        }
    } while (again_);
    updating_ = false;
}

void Pio::SetRegisters(uint32_t mask, std::optional<uint32_t> mode, std::optional<uint32_t> dir,
                       std::optional<uint32_t> data) {
    if (data) {
        data_ = (data_ & ~mask) | (*data & mask);
    }
    if (mode) {
        mode_ = (mode_ & ~mask) | (*mode & mask);
    }
    if (dir) {
        direction_ = (direction_ & ~mask) | (*dir & mask);
    }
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

std::string Pio::Vcd(Time end) const {
    std::string out = "$timescale 1ns $end\n$scope module pio $end\n";
    char line[96];
    for (int bit = 0; bit < 32; ++bit) {
        int api = -1;
        for (const ApiPin& p : kApiPins) {
            if (p.pioBit == bit) {
                api = p.apiPin;
            }
        }
        if (api >= 0) {
            std::snprintf(line, sizeof line, "$var wire 1 %c pio%d_api%d $end\n", '!' + bit, bit,
                          api);
        } else {
            std::snprintf(line, sizeof line, "$var wire 1 %c pio%d $end\n", '!' + bit, bit);
        }
        out.append(line);
    }
    out.append("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    for (int bit = 0; bit < 32; ++bit) {
        std::snprintf(line, sizeof line, "%d%c\n", static_cast<int>((startLevels_ >> bit) & 1u),
                      '!' + bit);
        out.append(line);
    }
    out.append("$end\n");
    Time last = 0;
    for (const PinEdge& e : edges_) {
        if (e.time > end) {
            break;
        }
        if (e.time != last) {
            std::snprintf(line, sizeof line, "#%lld\n", static_cast<long long>(e.time));
            out.append(line);
            last = e.time;
        }
        std::snprintf(line, sizeof line, "%d%c\n", e.level ? 1 : 0, '!' + e.bit);
        out.append(line);
    }
    if (end > last) {
        std::snprintf(line, sizeof line, "#%lld\n", static_cast<long long>(end));
        out.append(line);
    }
    return out;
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
        SetRegisters(mask, v, std::nullopt, std::nullopt);
        break;
    case kDirection0:
    case kDirection1:
        SetRegisters(mask, std::nullopt, v, std::nullopt);
        break;
    default:
        SetRegisters(mask, std::nullopt, std::nullopt, v);
        break;
    }
}

} // namespace board
