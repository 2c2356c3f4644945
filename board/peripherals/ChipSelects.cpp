#include "ChipSelects.h"

#include "../Board.h"
#include "Pio.h"

#include <cstdio>
#include <cstdlib>

namespace board {

void ChipSelects::Install() {
    board_.Io().Map(kFirstPort, kLastPort, this, "chip selects");
    board_.SetWaitStateSource([this](uint16_t port) { return WaitTime(port); });
    for (int line = 0; line < kLines; ++line) {
        if (const int bit = PioBitOfLine(line); bit >= 0) {
            pio_.Watch(bit, [this](int) { board_.Io().GatesChanged(); });
        }
    }
}

void ChipSelects::SetBusEnabled(bool on) {
    busEnabled_ = on;
    board_.Io().GatesChanged();
}

void ChipSelects::EnableLines(uint16_t mask) {
    lines_ |= mask & ((1u << kLines) - 1);
    board_.Io().GatesChanged();
}

int ChipSelects::PioBitOfLine(int line) {
    switch (line) {
    case 5:
        return pio::kPcs5;
    case 6:
        return pio::kPcs6;
    default:
        return -1;
    }
}

bool ChipSelects::Answers(int line) const {
    if (!busEnabled_ || (lines_ & (1u << line)) == 0) {
        return false;
    }
    int bit = PioBitOfLine(line);
    if (bit >= 0) {
        return pio_.IsFunction(bit);
    }
    return true;
}

void ChipSelects::Map(uint16_t first, uint16_t last, PortDevice* device, std::string name,
                      int line) {
    if (LineOfPort(first) != line || LineOfPort(last) != line) {
        std::fprintf(stderr, "qarvo board: %s (ports 0x%04X..0x%04X) is not in chip select %d\n",
                     name.c_str(), first, last, line);
        std::abort();
    }
    board_.Io().Map(first, last, device, std::move(name), Gate(line));
}

int ChipSelects::WaitStates(int line) const {
    if (line >= 4) {
        return Register(kMpcs) & 3;
    }
    static constexpr int kDecoded[4][2] = {{0, 5}, {1, 7}, {2, 9}, {3, 15}};
    const uint16_t r = Register(kPacs);
    return kDecoded[r & 3][(r >> 3) & 1];
}

Time ChipSelects::WaitTime(uint16_t port) const {
    const int line = LineOfPort(port);
    return line >= 0 ? WaitStates(line) * kWaitState : 0;
}

uint16_t ChipSelects::ReadPort(uint16_t port, bool word) {
    uint16_t r = regs_[(port - kFirstPort) / 2];
    if (!word && (port & 1u)) {
        return r >> 8;
    }
    return r;
}

void ChipSelects::WritePort(uint16_t port, uint16_t value, bool word) {
    board_.WaitStatesChanged();
    uint16_t& r = regs_[(port - kFirstPort) / 2];
    if (word) {
        r = value;
    } else if (port & 1u) {
        r = static_cast<uint16_t>((r & 0x00FF) | (value << 8));
    } else {
        r = static_cast<uint16_t>((r & 0xFF00) | (value & 0xFF));
    }
}

} // namespace board
