// A test device on the I/O bus that paces DMA channel 0 like a decoder's FIFO: it takes writes
// while it has room, holding its request (PIO 12) high while it has, and reads back a counting
// sequence (bytes 1, 2, ...; words 0x1101, 0x1102, ...).
#pragma once

#include "board/core/Bus.h"
#include "board/peripherals/Pio.h"

#include <cstdint>
#include <vector>

class PacedPort : public board::PortDevice {
public:
    PacedPort(board::Pio& pio, int room) : pio_(pio) { Room(room); }
    uint16_t ReadPort(uint16_t, bool word) override {
        ++next;
        return word ? static_cast<uint16_t>(0x1100 + next) : next;
    }
    void WritePort(uint16_t, uint16_t v, bool) override {
        writes.push_back(v);
        if (--room_ <= 0) {
            pio_.Drive(board::pio::kDrq0, false);
        }
    }
    // Room for n more writes: the request stands while n > 0.
    void Room(int n) {
        room_ = n;
        pio_.Drive(board::pio::kDrq0, room_ > 0);
    }
    std::vector<uint16_t> writes;
    uint8_t next = 0;

private:
    board::Pio& pio_;
    int room_ = 0;
};
