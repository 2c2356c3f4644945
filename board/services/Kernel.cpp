#include "Kernel.h"

#include "../Board.h"

namespace board {

void Kernel::Install() {
    board_.SetService(kInterrupt, [this](CPU_REGS& r) { Service(r); });
}

uint32_t Kernel::Milliseconds() const {
    return static_cast<uint32_t>(static_cast<uint64_t>(board_.Now() / kMillisecond));
}

void Kernel::Service(CPU_REGS& regs) {
    regs.flags &= ~CPU_FLAG_CF;
    switch (CPU_HighByte(regs.ax)) {
    case 0x00: {
        // BX is signed; 0 or less sleeps the shortest time the kernel has, 1 ms.
        const int16_t ms = static_cast<int16_t>(regs.bx);
        board_.Advance(static_cast<Time>(ms > 0 ? ms : 1) * kMillisecond);
        break;
    }
    case 0x2A: {
        uint32_t ms = Milliseconds();
        uint8_t* to = board_.FarBytes(FP_Make(regs.bx, regs.si), 4);
        for (int i = 0; i < 4; ++i) {
            to[i] = static_cast<uint8_t>(ms >> (8 * i));
        }
        break;
    }
    default:
        board_.ServiceNotModelled("kernel", regs);
        break;
    }
}

} // namespace board
