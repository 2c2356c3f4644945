// Whatever bytes reach the VS1001's data input: written to its SDI port while it requests data,
// as the firmware's DMA does, then played out. The first byte says whether a sound sink listens
// (so that every frame the sync search takes is also decoded for it); the rest is the stream:
// garbage, bad and free-format headers, truncated frames, tags, the sine test's sequences. No
// board fault, no byte lost while the request was honoured, and sound only in blocks at a rate
// of the standard, in time order.
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "board/devices/Vs1001.h"
#include "board/peripherals/ChipSelects.h"
#include "board/sound/SoundSink.h"

#include <cstdint>
#include <cstdlib>

namespace {

using board::kMillisecond;
using board::kSecond;
using board::Time;
using board::Vs1001;

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

class CheckingSink : public board::SoundSink {
public:
    void Play(const board::SoundBlock& block) override {
        static const int kRates[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
        bool known = false;
        for (int rate : kRates) {
            known = known || block.rate == rate;
        }
        Check(known && block.channels == 2 && block.start >= last_);
        Check(block.frames == 0 || block.samples != nullptr);
        int64_t sum = 0;
        for (size_t i = 0; i < block.frames * 2; ++i) {
            sum += block.samples[i]; // every sample is read: none past the block
        }
        (void)sum;
        last_ = block.start;
    }

private:
    Time last_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    board::Board b;
    board::AssembleBoard(b, board::BoardConfig{});
    b.Io().SetTracing(false);
    board::Board::SetCurrent(&b);
    Vs1001* vs = b.Find<Vs1001>(board::kVs1001Name);
    auto* cs = b.Find<board::ChipSelects>(board::kChipSelectsName);
    Check(vs != nullptr && cs != nullptr);
    cs->SetBusEnabled(true);
    cs->EnableLines(1u << 1);
    CheckingSink sink;
    const bool listen = (data[0] & 1) != 0;
    if (listen) {
        vs->AddSink(&sink);
    }

    b.Run([&] {
        for (size_t i = 1; i < size;) {
            if (vs->Requesting()) {
                b.OutByte(Vs1001::kDataPort, data[i++]);
            } else {
                b.Advance(kMillisecond);
            }
            Check(vs->FifoFill() <= Vs1001::kFifoBytes);
        }
        // Whatever it holds plays out (the longest frames last well under a second).
        const Time end = b.Now() + 2 * kSecond;
        while (vs->Decoding() && b.Now() < end) {
            b.Advance(10 * kMillisecond);
        }
    });
    vs->FinishSound();
    Check(vs->BytesReceived() == size - 1 && vs->BytesLost() == 0);
    Check(b.Faults().empty());
    if (listen) {
        vs->RemoveSink(&sink);
    }
    board::Board::SetCurrent(nullptr);
    return 0;
}
