// Whatever a receiver's output does, through the whole capture: the input is little-endian 16-bit
// words, each a pulse or a space in microseconds (1 to 16383), played into the receiver of a board
// on which the firmware's capture runs (DMA stamps, timer-1 interrupt, frame assembly, decoders).
// No board fault, only learnt keys, at most one key per pulse, and the capture stops cleanly.
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "board/devices/IrReceiver.h"
#include "src/app/coldstart.h"
#include "src/lib/keys/keyqueue.h"
#include "src/platform/services.h"
#include "src/remote/ircapture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using board::kMicrosecond;
using board::kMillisecond;
using board::Time;

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Enough for the longest frame with room to spare; the rest of an input is not played.
constexpr size_t kMaxDurations = 400;
constexpr Time kPeriod = 65536 * 200; // one timer-1 period

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    board::Board b;
    board::AssembleBoard(b, board::BoardConfig{});
    b.Io().SetTracing(false);
    board::Board::SetCurrent(&b);
    b.Run([] { APP_ColdStart(); });
    board::IrReceiver* receiver = b.Find<board::IrReceiver>(board::kIrReceiverName);
    Check(receiver != nullptr);

    std::vector<Time> durations;
    Time length = 0;
    for (size_t i = 0; i + 1 < size && durations.size() < kMaxDurations; i += 2) {
        const unsigned us = (data[i] | (data[i + 1] << 8)) & 0x3FFF;
        durations.push_back((us == 0 ? 1 : us) * kMicrosecond);
        length += durations.back();
    }
    const Time start = 20 * kMillisecond;
    receiver->Raw(start, durations);

    size_t keys = 0;
    b.Run([&] {
        std::memset(&keyQueue, 0, sizeof keyQueue);
        std::memset(learnedCodes, 0, sizeof learnedCodes);
        learnedCodes[VK_PLAY] = IR_TAG_NEC + (0xFB << 16) + (0x04 << 8) + 0x08;
        learnedCodes[VK_STOP] = IR_TAG_SHORT_HEADER + (0xB8 << 8) + 0x47;
        learnedCodes[VK_PAUSE] = IR_TAG_RC5 + (20 << 6) + 53;
        IR_CaptureStart();
        const Time end = b.Now() + start + length + 3 * kPeriod;
        while (b.Now() < end) {
            RTOS_Sleep(5);
            while (keyQueue.Count() > 0) {
                const int16_t key = keyQueue.Pop();
                Check(key == VK_PLAY || key == VK_STOP || key == VK_PAUSE);
                ++keys;
            }
        }
        IR_CaptureStop();
    });
    Check(keys <= (durations.size() + 1) / 2);
    Check(b.Faults().empty());
    Check(b.Pic().InService() == 0);
    board::Board::SetCurrent(nullptr);
    return 0;
}
