// Whatever durations reach the remote's decoders: the input is little-endian 16-bit words, frames
// parted by a word 0. Each frame goes to the three decoders as a list that ends exactly at its
// terminating 0 (so reading past it is caught), then as timer stamps through the capture's frame
// decoder with a table of learnt codes. A decoder gives 0 or a code with one protocol tag and no
// stray bits; the frame decoder queues at most one key per frame, a learnt one, and never keeps
// a repeat for learning.
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "src/app/coldstart.h"
#include "src/lib/keys/keyqueue.h"
#include "src/remote/ircapture.h"
#include "src/remote/irdecode.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Bits a code may hold: the repeat flag, the three tags and 24 bits of data.
constexpr IrCode kKnownBits =
    IR_REPEAT | IR_TAG_SHORT_HEADER | IR_TAG_NEC | IR_TAG_RC5 | 0x00FFFFFFul;

void CheckCode(IrCode code, IrCode tag) {
    Check(code == 0 || (code & ~kKnownBits) == 0);
    Check(code == 0 || (code & (IR_TAG_SHORT_HEADER | IR_TAG_NEC | IR_TAG_RC5)) == tag);
}

// Codes of a few real buttons (NEC, short header, RC-5), so that matching is reached.
void LearnSomeCodes() {
    std::memset(learnedCodes, 0, sizeof learnedCodes);
    learnedCodes[VK_PLAY] = IR_TAG_NEC + (0xFB << 16) + (0x04 << 8) + 0x08;
    learnedCodes[VK_STOP] = IR_TAG_SHORT_HEADER + (0xB8 << 8) + 0x47;
    learnedCodes[VK_PAUSE] = IR_TAG_RC5 + (20 << 6) + 53;
}

void DecodeFrame(const uint16_t* words, size_t n) {
    // The three decoders on a list of exactly n durations and the 0.
    std::unique_ptr<uint16_t[]> list(new uint16_t[n + 1]);
    std::copy(words, words + n, list.get());
    list[n] = 0;
    CheckCode(IR_DecodeRc5(list.get()), IR_TAG_RC5);
    CheckCode(IR_DecodeNec(list.get()), IR_TAG_NEC);
    CheckCode(IR_DecodeShortHeader(list.get()), IR_TAG_SHORT_HEADER);

    // The same durations as the DMA's stamps (5 timer counts a microsecond, wrapping), in a
    // buffer no longer than the capture's.
    const size_t stamps = n + 1 < IR_CAPTURE_SIZE ? n + 1 : IR_CAPTURE_SIZE;
    std::unique_ptr<uint16_t[]> buffer(new uint16_t[stamps]);
    uint16_t t = 1000;
    buffer[0] = t;
    for (size_t i = 1; i < stamps; ++i) {
        t = static_cast<uint16_t>(t + 5u * words[i - 1]);
        buffer[i] = t;
    }
    const int16_t before = keyQueue.Count();
    IR_DecodeFrame(buffer.get(), static_cast<uint16_t>(stamps));
    const int16_t after = keyQueue.Count();
    Check(after == before || (after == before + 1 && before < KEY_QUEUE_SIZE));
    Check((lastUnmatchedCode & IR_REPEAT) == 0);
    while (keyQueue.Count() > 0) {
        const int16_t key = keyQueue.Pop();
        Check(key == VK_PLAY || key == VK_STOP || key == VK_PAUSE);
    }
}

struct DecoderBoard {
    std::unique_ptr<board::Board> board;
    DecoderBoard() {
        board = std::make_unique<board::Board>();
        board::AssembleBoard(*board, board::BoardConfig{});
        board->Io().SetTracing(false);
        board::Board::SetCurrent(board.get());
        board->Run([] { APP_ColdStart(); });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<DecoderBoard> board;
    static unsigned runs = 0;
    if (runs++ % 4096 == 0) {
        board.reset();
        board = std::make_unique<DecoderBoard>();
    }
    std::vector<uint16_t> words(size / 2);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    board->board->Run([&] {
        std::memset(&keyQueue, 0, sizeof keyQueue);
        lastUnmatchedCode = 0;
        IR_ResetDecoders();
        LearnSomeCodes();
        size_t start = 0;
        for (size_t i = 0; i <= words.size(); ++i) {
            if (i == words.size() || words[i] == 0) {
                DecodeFrame(words.data() + start, i - start);
                start = i + 1;
            }
        }
    });
    return 0;
}
