// The external data bus and the peripheral chip selects of the controller.
//
// Implements: the bus-enabled flag and the set of enabled chip-select lines, as the hardware
// API's services switch them (bus enable, chip-select enable); the gate of a device on the
// external bus, which answers only while the bus is on, its chip select is enabled and, for a
// line that shares a PIO pin (PCS5 on PIO 3, PCS6 on PIO 2), while that pin is in its
// chip-select function; the chip-select registers UMCS, LMCS, PACS, MMCS and MPCS
// (0xFFA0..0xFFA8), of which PACS (0xFFA4) sets the wait states of every access to chip selects
// 0 to 3 and MPCS (0xFFA8) those of chip selects 4 to 6 (the LCD's lines 5 and 6).
// Peripheral chip select n covers the I/O ports n x 0x100 .. n x 0x100 + 0xFF (0x130 is in
// line 1, 0x500 in line 5, 0x600 in line 6).
// Wait states: bits 3, 1 and 0 of PACS give 0, 1, 2 or 3 wait states for the values 0..3 and,
// with bit 3 set, 5, 7, 9 or 15 for the values 0x8..0xB (the largest count of each group the
// register's encoding stands for); bits 1 and 0 of MPCS give 0 to 3 (its bit 3 is reserved).
// Each wait state costs one processor clock (50 ns) per access.
// Left out: the memory chip selects (their registers only hold what is written), the base
// address fields of 0xFFA4 and 0xFFA8 (the ranges above are fixed), the ready input (bit 2),
// and wait states for accesses made by the DMA channels.
#pragma once

#include "../core/Bus.h"
#include "../core/Time.h"

#include <cstdint>
#include <string>

namespace board {

class Board;
class Pio;

inline constexpr const char* kChipSelectsName = "chipselects";

class ChipSelects : public PortDevice {
public:
    static constexpr uint16_t kFirstPort = 0xFFA0;
    static constexpr uint16_t kLastPort = 0xFFA9;
    static constexpr uint16_t kUmcs = 0xFFA0, kLmcs = 0xFFA2, kPacs = 0xFFA4, kMmcs = 0xFFA6;
    static constexpr uint16_t kMpcs = 0xFFA8;
    static constexpr uint16_t kPeripheralPort = kPacs;
    static constexpr int kLines = 7;
    static constexpr Time kWaitState = 50 * kNanosecond;

    ChipSelects(Board& board, Pio& pio) : board_(board), pio_(pio) {}
    // Maps the registers, and tells the bus of every change of the gates (these switches and
    // the kinds of the chip-select pins) and the board of every change of the wait states.
    void Install();

    // ---- the hardware API's switches
    void SetBusEnabled(bool on);
    bool BusEnabled() const { return busEnabled_; }
    void EnableLines(uint16_t mask);
    uint16_t EnabledLines() const { return lines_; }

    // Whether a device on chip select `line` answers now.
    bool Answers(int line) const;
    Bus::Gate Gate(int line) {
        return [this, line] { return Answers(line); };
    }
    // Maps a device on the external bus behind chip select `line` (its ports must lie in the
    // line's range).
    void Map(uint16_t first, uint16_t last, PortDevice* device, std::string name, int line);

    // The PIO bit that carries a chip-select line on this board, or -1.
    static int PioBitOfLine(int line);
    // The chip-select line whose range holds the port, or -1.
    static int LineOfPort(uint16_t port) { return port < kLines * 0x100 ? port >> 8 : -1; }

    uint16_t Register(uint16_t port) const { return regs_[(port - kFirstPort) / 2]; }
    // Wait states of an access in chip-select line's range.
    int WaitStates(int line) const;
    // The extra time of one access to the port.
    Time WaitTime(uint16_t port) const;

    uint16_t ReadPort(uint16_t port, bool word) override;
    void WritePort(uint16_t port, uint16_t value, bool word) override;

private:
    Board& board_;
    Pio& pio_;
    bool busEnabled_ = false;
    uint16_t lines_ = 0;
    uint16_t regs_[5] = {}; // UMCS, LMCS, PACS, MMCS, MPCS
};

} // namespace board
