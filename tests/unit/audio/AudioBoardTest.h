// A board with its VS1001, for the decoder driver and the stream buffer: MP3 clips from the
// fixtures, far blocks holding data, what reached the decoder's data port, and the console.
#pragma once

#include "support/BoardTest.h"

#include "board/devices/Vs1001.h"
#include "board/peripherals/DmaController.h"
#include "board/peripherals/Pio.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class AudioBoardTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        Attach();
    }
    // Rebuilds the board, e.g. with less memory.
    void Rebuild(const board::BoardConfig& config) {
        Build(config);
        Attach();
    }
    void Attach() {
        vs_ = B().Find<board::Vs1001>(board::kVs1001Name);
        dma_ = B().Find<board::DmaController>(board::kDmaName);
        pio_ = B().Find<board::Pio>(board::kPioName);
        ASSERT_TRUE(vs_ && dma_ && pio_);
    }

    static std::vector<uint8_t> Clip(const std::string& name) {
        std::ifstream in(std::string(QARVO_SOURCE_DIR) + "/tests/fixtures/mp3/" + name,
                         std::ios::binary);
        EXPECT_TRUE(in) << name;
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The clip without its leading ID3v2 tag (10 bytes and a syncsafe size).
    static std::vector<uint8_t> Frames(const std::vector<uint8_t>& clip) {
        if (clip.size() >= 10 && std::memcmp(clip.data(), "ID3", 3) == 0) {
            size_t n = 10 + ((clip[6] & 0x7F) << 21 | (clip[7] & 0x7F) << 14 |
                             (clip[8] & 0x7F) << 7 | (clip[9] & 0x7F));
            return {clip.begin() + static_cast<long>(n), clip.end()};
        }
        return clip;
    }
    // A far block holding the bytes (firmware context).
    static FARPTR Block(const std::vector<uint8_t>& bytes) {
        FARPTR p = CPU_FarAlloc(static_cast<uint32_t>(bytes.size()));
        EXPECT_NE(p, 0u);
        std::memcpy(CPU_FarBytes(p, static_cast<uint32_t>(bytes.size())), bytes.data(),
                    bytes.size());
        return p;
    }
    // Every byte written to the decoder's data port so far.
    std::vector<uint8_t> Sdi() const {
        std::vector<uint8_t> out;
        for (uint16_t v : board_->Io().Writes(board::Vs1001::kDataPort)) {
            out.push_back(static_cast<uint8_t>(v));
        }
        return out;
    }
    // The counts the firmware programmed into channel 0, in order.
    std::vector<uint16_t> ChunkCounts() const { return board_->Io().Writes(0xFFC8); }
    uint16_t Reg(uint8_t address) const { return vs_->Register(address); }

    std::string Out() const { return board_->Con().Text(board::Console::kOut); }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }

    board::Vs1001* vs_ = nullptr;
    board::DmaController* dma_ = nullptr;
    board::Pio* pio_ = nullptr;
};
