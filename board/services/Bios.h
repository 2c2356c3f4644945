// The SC12's BIOS services (software interrupt 0xA0) and its chip identity (interrupt 0x11).
//
// Implemented: AH 0x12 bootstrap loader version and AH 0x13 BIOS version in AX; AH 0x16 the
// feature words in AX, BX and DX; AH 0x24 one chip.ini entry (section at BX:SI, key at ES:DI,
// both NUL-terminated, into the buffer at DS:DX of CX bytes); AH 0x11 accepted and left without
// effect (the call record holds its AL). Interrupt 0x11 answers the chip identity in AX. The
// identity, versions and feature words come from the board's configuration.
//
// chip.ini is the file A:\CHIP.INI, read through the board's file system under its rules (the
// name in any case, nothing outside the drive's folder, only a regular file: a pipe so named
// reads as no file), its first 64 KiB, afresh at every call, so an edit shows at the next read.
// Names compare in the DOS way (DosNames.h), whatever the host's locale. Lines "[NAME]" open a
// section, lines "KEY=value" are entries; section names and keys are matched without regard to
// case, blanks around them are ignored, and the first matching entry wins. The value is handed over
// as written (blanks kept, the line end removed); the caller trims it. A value longer than the
// buffer is cut to CX - 1 characters and always NUL-terminated; an entry that is not there, or no
// file at all, reads as an empty string. Lines starting with ';' are comments.
//
// Left out: every other BIOS service (a call to one is reported as not modelled and returns with
// the carry flag set), writing chip.ini, and the BIOS's own use of the settings it holds.
#pragma once

#include "../../src/platform/cpu.h"

#include <cstdint>
#include <optional>
#include <string>

namespace board {

class Board;
struct BoardConfig;

class Bios {
public:
    static constexpr uint8_t kInterrupt = 0xA0;
    static constexpr uint8_t kChipIdInterrupt = 0x11;

    Bios(Board& board, const BoardConfig& config);

    // Registers both interrupts with the board.
    void Install();

    void Service(CPU_REGS& regs);
    void ChipId(CPU_REGS& regs);

    // The value of an entry in drive A:'s CHIP.INI, nothing when it is not there.
    std::optional<std::string> ReadChipIni(const std::string& section,
                                           const std::string& key) const;

private:
    void ChipIniEntry(CPU_REGS& regs);
    std::string ReadFarString(FARPTR p) const;

    Board& board_;
    uint16_t chipId_;
    uint16_t biosVersion_;
    uint16_t loaderVersion_;
    uint16_t featuresAx_, featuresBx_, featuresDx_;
};

} // namespace board
