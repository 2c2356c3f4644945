#include "Sed1520.h"

#include "../Board.h"

#include <cstring>

namespace board {

Sed1520::Sed1520(Board& board, std::string name, uint16_t base)
    : board_(board), name_(std::move(name)), base_(base) {
    Address(page_, column_);
}

void Sed1520::Address(int page, int column) {
    page_ = page;
    column_ = column;
    data_.next = ram_[page] + std::min(column, kColumns);
    data_.end = ram_[page] + kColumns;
}

uint16_t Sed1520::ReadPort(uint16_t port, bool word) {
    auto one = [this](uint16_t p) -> uint8_t { return (p & 2) ? ReadData() : Status(); };
    uint16_t value = one(port);
    if (word) {
        value |= static_cast<uint16_t>(one(static_cast<uint16_t>(port + 1)) << 8);
    }
    return value;
}

void Sed1520::WritePort(uint16_t port, uint16_t value, bool word) {
    auto one = [this](uint16_t p, uint8_t v) {
        if (p & 2) {
            WriteData(v);
        } else {
            DoCommand(v);
        }
    };
    one(port, static_cast<uint8_t>(value));
    if (word) {
        one(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    }
}

uint64_t Sed1520::Changes() const {
    for (int page = 0; page < kPages; ++page) {
        if (std::memcmp(seen_[page], ram_[page], kSegments) != 0) {
            for (int p = page; p < kPages; ++p) {
                std::memcpy(seen_[p], ram_[p], kSegments);
            }
            ++ramChanges_;
            break;
        }
    }
    return changes_ + ramChanges_;
}

void Sed1520::DoCommand(uint8_t byte) {
    bool implemented = true;
    const int startLine = startLine_;
    const bool displayOn = displayOn_, staticDrive = staticDrive_;
    if (byte < 0x80) {
        Address(page_, byte);
        latch_ = 0; // what the dummy read returns is of no use
    } else if (byte >= kSetPage && byte < kSetPage + kPages) {
        Address(byte - kSetPage, Column());
    } else if (byte >= kSetStartLine && byte < kSetStartLine + kLines) {
        startLine_ = byte - kSetStartLine;
    } else {
        switch (byte) {
        case kDisplayOff:
        case kDisplayOn:
            displayOn_ = byte == kDisplayOn;
            break;
        case kStaticDriveOff:
        case kStaticDriveOn:
            staticDrive_ = byte == kStaticDriveOn;
            break;
        case kReadModifyWrite:
            rmw_ = true;
            rmwColumn_ = Column();
            break;
        case kEnd:
            if (rmw_) {
                Address(page_, rmwColumn_);
            }
            rmw_ = false;
            break;
        case kReset:
            startLine_ = 0;
            Address(3, 0);
            break;
        case kAdcNormal:
        case kAdcReverse:
        case kDuty16:
        case kDuty32:
            implemented = false;
            // Said once per command byte, so that a run shows what the picture leaves out.
            board_.NotModelled("%s: command 0x%02X (%s)", name_.c_str(), byte,
                               byte < kDuty16 ? "ADC select" : "duty select");
            break;
        default:
            implemented = false;
            board_.Fault("%s: 0x%02X is no SED1520 command", name_.c_str(), byte);
            break;
        }
    }
    if (startLine != startLine_ || displayOn != displayOn_ || staticDrive != staticDrive_) {
        ++changes_;
    }
    const Command command{board_.Now(), byte, implemented};
    commands_[commandCount_++ & (kHistory - 1)] = command;
    if (!implemented) {
        ++unimplementedCount_;
        if (unimplemented_.size() < kHistory) {
            unimplemented_.push_back(command);
        }
    }
}

std::vector<Sed1520::Command> Sed1520::Commands() const {
    const uint64_t kept = std::min<uint64_t>(commandCount_, kHistory);
    std::vector<Command> out;
    out.reserve(kept);
    for (uint64_t i = commandCount_ - kept; i < commandCount_; ++i) {
        out.push_back(commands_[i & (kHistory - 1)]);
    }
    return out;
}

void Sed1520::WriteData(uint8_t byte) {
    // What the bus's sink does when it writes at once.
    if (data_.next == data_.end) {
        ++lostWrites_;
        return;
    }
    *data_.next++ = byte;
}

uint8_t Sed1520::ReadData() {
    uint8_t out = latch_;
    if (data_.next < data_.end) {
        latch_ = *data_.next;
        if (!rmw_) {
            ++data_.next;
        }
    }
    return out;
}

uint8_t Sed1520::Status() const {
    // Bit 7 busy, bit 6 ADC (1 = normal segment order), bit 5 display off, bit 4 resetting.
    return static_cast<uint8_t>(0x40 | (displayOn_ ? 0 : 0x20));
}

bool Sed1520::Pixel(int segment, int line) const {
    if (!displayOn_ || segment < 0 || segment >= kSegments || line < 0 || line >= kLines) {
        return false;
    }
    if (staticDrive_) {
        return true;
    }
    int ramLine = (line + startLine_) % kLines;
    return (ram_[ramLine / 8][segment] >> (ramLine % 8)) & 1;
}

} // namespace board
