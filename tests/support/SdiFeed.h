// Feeding the decoder's data port as the firmware's driver does, for tests of the VS1001 model
// and what hangs off it: the bus and chip select 1 switched on, and a block streamed to port
// 0x130 by DMA channel 0, destination-synchronised on the decoder's DREQ.
#pragma once

#include "board/Board.h"
#include "board/devices/Vs1001.h"
#include "board/peripherals/ChipSelects.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline void EnableDecoderPort(board::Board& b) {
    auto* cs = b.Find<board::ChipSelects>(board::kChipSelectsName);
    cs->SetBusEnabled(true);
    cs->EnableLines(1u << 1);
}

// Starts DMA channel 0 sending the bytes (at most 65535) from a block of board memory; returns
// the block's physical address.
inline uint32_t StreamToDecoder(board::Board& b, const std::vector<uint8_t>& bytes) {
    const uint32_t block = b.Ram().Allocate(static_cast<uint32_t>(bytes.size()));
    std::memcpy(b.Ram().Data() + block, bytes.data(), bytes.size());
    b.OutWord(0xFFCA, 0x0004);
    b.OutWord(0xFFC0, static_cast<uint16_t>(block));
    b.OutWord(0xFFC2, static_cast<uint16_t>(block >> 16));
    b.OutWord(0xFFC4, board::Vs1001::kDataPort);
    b.OutWord(0xFFC6, 0);
    b.OutWord(0xFFC8, static_cast<uint16_t>(bytes.size()));
    // Byte transfers, destination-synchronised, memory source incrementing, I/O destination,
    // stop and interrupt at terminal count; started.
    b.OutWord(0xFFCA, 0x1780 | 0x0006);
    return block;
}
