#include "HardwareApi.h"

#include "../Board.h"
#include "../peripherals/ChipSelects.h"
#include "../peripherals/Pio.h"

namespace board {

void HardwareApi::Install() {
    board_.SetService(kInterrupt, [this](CPU_REGS& r) { Service(r); });
}

bool HardwareApi::SetPinModes(uint8_t mode, uint16_t mask) {
    if (mode < 1 || mode > 5) {
        board_.Fault("pin mode %u (pins 0x%04X) is no mode of the API", mode, mask);
        return false;
    }
    bool allWired = true;
    for (int apiPin = 0; apiPin < 16; ++apiPin) {
        if ((mask & (1u << apiPin)) == 0) {
            continue;
        }
        const int bit = PioBitOfApiPin(apiPin);
        if (bit < 0) {
            allWired = false;
            continue;
        }
        const uint32_t b = 1u << bit;
        switch (mode) {
        case 1:
            pio_.SetKind(b, Pio::Kind::kInputFloating);
            break;
        case 2:
        case 3:
            pio_.SetPull(bit, mode == 2 ? Pio::Pull::kUp : Pio::Pull::kDown);
            pio_.SetKind(b, Pio::Kind::kInputPull);
            break;
        default:
            // The latch first, so that the pin starts at its level without a glitch.
            pio_.SetLatch(b, mode == 4 ? b : 0u);
            pio_.SetKind(b, Pio::Kind::kOutput);
            break;
        }
    }
    return allWired;
}

void HardwareApi::EnableTimerPins(uint16_t selection) {
    if (selection == kTimerOut0) {
        pio_.SetKind(1u << pio::kTimerOut0, Pio::Kind::kFunction);
    } else {
        board_.NotModelled("hardware-API timer pins DX=0x%04X (only 3, TMROUT0)", selection);
    }
}

void HardwareApi::Service(CPU_REGS& regs) {
    const uint8_t al = CPU_LowByte(regs.ax);
    bool ok = true;
    switch (CPU_HighByte(regs.ax)) {
    case 0x80:
        cs_.SetBusEnabled(al != 0);
        break;
    case 0x82:
        ok = SetPinModes(al, regs.dx);
        break;
    case 0x83:
        cs_.EnableLines(regs.dx);
        for (int line = 0; line < ChipSelects::kLines; ++line) {
            const int bit = ChipSelects::PioBitOfLine(line);
            if ((regs.dx & (1u << line)) && bit >= 0) {
                pio_.SetKind(1u << bit, Pio::Kind::kFunction);
            }
        }
        break;
    case 0x85:
        EnableTimerPins(regs.dx);
        break;
    default:
        board_.ServiceNotModelled("hardware-API", regs);
        return;
    }
    if (ok) {
        regs.flags &= ~CPU_FLAG_CF;
    } else {
        regs.flags |= CPU_FLAG_CF;
    }
}

} // namespace board
