// One SED1520 dot-matrix LCD controller on the external 8-bit bus.
//
// Two ports: the command/status register (A0 low) and the display-data register (A0 high). On
// this board A0 is address line 1, so the controller at base B answers B (command), B+2 (data);
// B+1 and B+3 decode to the same registers. A word access is two byte cycles (low byte at the
// port, high byte at port + 1), as the 8-bit bus makes it.
//
// Implements:
// - display RAM of 80 columns x 4 pages (one byte per column, bit 0 the top line of the page);
// - set page (0xB8+p), set column (0x00+c), the column counter advancing on each data write and
//   read and stopping at 80 (a data access at 80 or above touches no RAM and does not advance);
// - display on/off (0xAF/0xAE), static drive on/off (0xA5/0xA4), display start line (0xC0+l),
//   read-modify-write (0xE0) and end (0xEE), the reset command (0xE2);
// - status read (busy always 0, ADC, ON/OFF, RESET always 0) and display-data read through the
//   output latch (the first read after an address change returns the previous latch: the data
//   sheet's dummy read);
// - the picture its 61 segment drivers show over the 32 lines: segment s shows column s.
// Left out, recorded as unimplemented (Unimplemented()), in the bus trace and reported once each as
// not modelled: ADC select (0xA0/0xA1) and duty select (0xA8/0xA9); the module is wired for
// 1/32 duty and normal segment order. Bytes that are no SED1520 command at all are recorded the
// same way and are a board fault. Execution time (the busy flag) is not modelled: every command
// completes at once. Where the data sheet is unclear or leaves it open:
// - the reset command sets the start line to 0, the column to 0 and the page to 3, and leaves
//   display on/off, static drive and the RAM alone; at power-on the display and static drive
//   are off and, for determinism, the RAM is clear (the RES pin is not wired to the firmware);
// - static drive on lights every pixel while the display is on; with the display off the glass
//   is blank whatever static drive says (display off + static drive on is the power-save state).
// The record of command bytes is bounded, so that a long run keeps constant memory: the latest
// kHistory commands, and the first kHistory unimplemented ones with a count of all of them.
//
// The firmware redraws by sending its whole frame buffer in a loop, so a byte written to the
// display-data register below column 80 is a plain store into the RAM: the bus hands it to the
// data register's ByteSink (the cell at the column, up to the page's end) without a call. What
// the segments show is therefore compared when the change count is read, not at each write.
#pragma once

#include "../core/Bus.h"
#include "../core/Time.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace board {

class Board;

class Sed1520 : public PortDevice {
public:
    static constexpr int kColumns = 80;
    static constexpr int kPages = 4;
    static constexpr int kLines = kPages * 8;
    static constexpr int kSegments = 61;
    // The command bytes; set column, set page and set start line carry their number in the low
    // bits.
    static constexpr uint8_t kSetColumn = 0x00, kSetPage = 0xB8, kSetStartLine = 0xC0;
    static constexpr uint8_t kAdcNormal = 0xA0, kAdcReverse = 0xA1;
    static constexpr uint8_t kStaticDriveOff = 0xA4, kStaticDriveOn = 0xA5;
    static constexpr uint8_t kDuty16 = 0xA8, kDuty32 = 0xA9;
    static constexpr uint8_t kDisplayOff = 0xAE, kDisplayOn = 0xAF;
    static constexpr uint8_t kReadModifyWrite = 0xE0, kReset = 0xE2, kEnd = 0xEE;
    // Command bytes kept in each record (a power of two: the latest are kept in a ring).
    static constexpr size_t kHistory = 4096;
    static_assert((kHistory & (kHistory - 1)) == 0);

    // One byte written to the command register, and whether this model carries it out.
    struct Command {
        Time time;
        uint8_t byte;
        bool implemented;
    };

    Sed1520(Board& board, std::string name, uint16_t base);

    uint16_t ReadPort(uint16_t port, bool word) override;
    void WritePort(uint16_t port, uint16_t value, bool word) override;
    // The display-data register (B+2, B+3) takes its byte writes as stores.
    ByteSink* Sink(uint16_t port) override { return (port & 2) ? &data_ : nullptr; }

    const std::string& Name() const { return name_; }
    uint16_t Base() const { return base_; }

    // ---- state, for tests and pictures
    uint8_t Ram(int page, int column) const { return ram_[page][column]; }
    int Page() const { return page_; }
    int Column() const {
        return data_.next < data_.end ? static_cast<int>(data_.next - ram_[page_])
                                      : std::max(column_, kColumns);
    }
    int StartLine() const { return startLine_; }
    bool DisplayOn() const { return displayOn_; }
    bool StaticDrive() const { return staticDrive_; }
    bool ReadModifyWrite() const { return rmw_; }
    // When the latest command byte was received (0: none yet).
    Time LastCommandAt() const {
        return commandCount_ > 0 ? commands_[(commandCount_ - 1) & (kHistory - 1)].time : 0;
    }
    // The latest command bytes received (at most kHistory), in order.
    std::vector<Command> Commands() const;
    // The command bytes this model does not carry out, from the first (at most kHistory), and
    // how many there were in all.
    const std::vector<Command>& Unimplemented() const { return unimplemented_; }
    size_t UnimplementedCount() const { return unimplementedCount_; }
    // Data writes at a column of 80 or above (lost).
    int LostWrites() const { return lostWrites_; }

    // The pixel the glass shows at segment 0..60, line 0..31 (line 0 on top).
    bool Pixel(int segment, int line) const;
    // How many times what the segments may show has changed: columns 0..60 of the RAM differ
    // from what they held at the previous reading of this count, or a new start line, display
    // on/off or static drive. Rewriting the same picture (the firmware sends its whole frame
    // buffer many times a second) counts nothing, so a front end redraws only when this moves.
    uint64_t Changes() const;

private:
    void DoCommand(uint8_t byte);
    // Sets the page and column (column 80 and above: data writes are lost).
    void Address(int page, int column);
    void WriteData(uint8_t byte);
    uint8_t ReadData();
    uint8_t Status() const;

    Board& board_;
    std::string name_;
    uint16_t base_;
    uint8_t ram_[kPages][kColumns] = {};
    int page_ = 3;
    int column_ = 0; // the column last set; the data sink's place holds it since
    ByteSink data_{};
    int startLine_ = 0;
    bool displayOn_ = false;
    bool staticDrive_ = false;
    bool rmw_ = false;
    int rmwColumn_ = 0;
    uint8_t latch_ = 0;
    std::vector<Command> commands_ = std::vector<Command>(kHistory); // a ring
    uint64_t commandCount_ = 0;                                      // commands received
    std::vector<Command> unimplemented_;
    size_t unimplementedCount_ = 0;
    int lostWrites_ = 0;
    uint64_t changes_ = 0; // display state changes
    // What columns 0..60 held at the latest Changes(), and how often that differed.
    mutable uint8_t seen_[kPages][kSegments] = {};
    mutable uint64_t ramChanges_ = 0;
};

} // namespace board
