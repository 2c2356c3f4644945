// The remote control's host cost: the frame decoder as the timer-1 handler runs it on one
// frame of each protocol (durations formed from the stamps, the decoders tried in order, the
// learnt codes searched, the key queued), a NEC press through the receiver, DMA and handler, and
// one virtual second of capture while nothing is received (timer-1 interrupts only).
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "board/devices/IrReceiver.h"
#include "board/peripherals/Pio.h"
#include "board/peripherals/Timer1.h"
#include "src/app/coldstart.h"
#include "src/lib/keys/keyqueue.h"
#include "src/remote/ircapture.h"
#include "support/IrFrames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

struct Fixture {
    board::Board board;
    Fixture() {
        board::AssembleBoard(board, board::BoardConfig{});
        board::Board::SetCurrent(&board);
        board.Run([] { APP_ColdStart(); });
        board.Io().SetTracing(false);
        board.SetServiceRecording(false);
        board.Find<board::Pio>(board::kPioName)->SetRecording(false);
    }
    ~Fixture() { board::Board::SetCurrent(nullptr); }
};

std::vector<uint16_t> Stamps(const irframes::Durations& d) {
    std::vector<uint16_t> out = {1000};
    uint32_t t = 1000;
    for (uint16_t us : d) {
        t += 5u * us;
        out.push_back(uint16_t(t));
    }
    return out;
}

// Decodes frames as the handler does, alternating between two buttons (so that none is taken
// for a held button), their codes learnt as the last two keys (found in the last places).
void DecodeFrames(benchmark::State& state, const irframes::Durations& a,
                  const irframes::Durations& b) {
    Fixture f;
    const std::vector<uint16_t> stamps[2] = {Stamps(a), Stamps(b)};
    std::fill(std::begin(learnedCodes), std::end(learnedCodes), 0);
    IR_ResetDecoders();
    for (int i = 0; i < 2; ++i) {
        std::copy(stamps[i].begin(), stamps[i].end(), captureBuffer);
        IR_DecodeFrame(captureBuffer, uint16_t(stamps[i].size()));
        learnedCodes[VK_BASS_BOOST + i] = lastUnmatchedCode;
    }
    int i = 0;
    for (auto _ : state) {
        std::copy(stamps[i].begin(), stamps[i].end(), captureBuffer);
        IR_DecodeFrame(captureBuffer, uint16_t(stamps[i].size()));
        if (keyQueue.Count() > 0) {
            keyQueue.Pop();
        } else {
            state.SkipWithError("no key");
            break;
        }
        i ^= 1;
    }
    std::fill(std::begin(learnedCodes), std::end(learnedCodes), 0);
}

void BM_IrDecodeFrameNec(benchmark::State& state) {
    DecodeFrames(state, irframes::NecCommand(0x00, 0x14), irframes::NecCommand(0x00, 0x13));
}
BENCHMARK(BM_IrDecodeFrameNec);

void BM_IrDecodeFrameShortHeader(benchmark::State& state) {
    DecodeFrames(state, irframes::ShortCommand(0x07, 0x02), irframes::ShortCommand(0x07, 0x1A));
}
BENCHMARK(BM_IrDecodeFrameShortHeader);

// RC-5 tries its decoder alone; NEC and the short header come after the decoders before them
// have rejected the frame.
void BM_IrDecodeFrameRc5(benchmark::State& state) {
    DecodeFrames(state, irframes::Rc5(true, 20, 12), irframes::Rc5(false, 20, 22));
}
BENCHMARK(BM_IrDecodeFrameRc5);

// A NEC press every 150 ms of virtual time: the receiver's edges, 68 DMA transfers, about 11
// timer-1 interrupts, one of them decoding the frame.
void BM_IrNecPressThroughTheBoard(benchmark::State& state) {
    Fixture f;
    auto* receiver = f.board.Find<board::IrReceiver>(board::kIrReceiverName);
    const irframes::Durations frame = irframes::NecCommand(0x00, 0x14);
    std::vector<board::Time> light;
    for (uint16_t us : frame) {
        light.push_back(us * board::kMicrosecond);
    }
    learnedCodes[VK_POWER] = IR_TAG_NEC + (0xFF << 16) + 0x14;
    IR_CaptureStart();
    int64_t keys = 0;
    for (auto _ : state) {
        receiver->Raw(f.board.Now() + board::kMillisecond, light);
        f.board.Advance(150 * board::kMillisecond);
        while (keyQueue.Count() > 0) {
            keyQueue.Pop();
            ++keys;
        }
    }
    IR_CaptureStop();
    learnedCodes[VK_POWER] = 0;
    state.counters["keys"] =
        benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IrNecPressThroughTheBoard);

void BM_IrCaptureIdleSecond(benchmark::State& state) {
    Fixture f;
    auto* timer = f.board.Find<board::Timer1>(board::kTimer1Name);
    IR_CaptureStart();
    uint64_t first = timer->MaxCounts();
    for (auto _ : state) {
        f.board.Advance(board::kSecond);
    }
    IR_CaptureStop();
    state.counters["interrupts"] = benchmark::Counter(
        static_cast<double>(timer->MaxCounts() - first), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IrCaptureIdleSecond);

} // namespace
