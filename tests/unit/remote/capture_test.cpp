// The infrared capture on the board: edges stamped by DMA channel 1 with timer 1's count, the
// frame ended by the timer-1 interrupt, the durations formed from the stamps, the learnt codes
// matched, and the timer's other users (the chained handler, the kernel) left working.
#include "support/BoardTest.h"
#include "support/IrFrames.h"

#include "board/devices/IrReceiver.h"
#include "board/peripherals/DmaController.h"
#include "board/peripherals/Timer1.h"
#include "board/remote/InfraredRemote.h"
#include "src/lib/keys/keyqueue.h"
#include "src/platform/cpu.h"
#include "src/platform/services.h"
#include "src/remote/ircapture.h"

#include <cstring>
#include <vector>

using namespace irframes;
using board::kMicrosecond;
using board::kMillisecond;
using board::Time;

namespace {

constexpr Time kPeriod = 65536 * 200; // one timer-1 period, 13.1072 ms

// The codes the decoders give for the frames below.
const IrCode kNecPlay = IR_TAG_NEC + (0xFB << 16) + (0x04 << 8) + 0x08;
const IrCode kShortPlay = IR_TAG_SHORT_HEADER + (0xB8 << 8) + 0x47;
const IrCode kRc5Play = IR_TAG_RC5 + (20 << 6) + 53;

// Time stamps of a frame's edges, as the DMA stores them: 5 counts per microsecond from `first`,
// wrapping at 65536.
std::vector<uint16_t> Stamps(const Durations& d, uint32_t first = 1000) {
    std::vector<uint16_t> out = {uint16_t(first)};
    uint32_t t = first;
    for (uint16_t us : d) {
        t += 5u * us;
        out.push_back(uint16_t(t));
    }
    return out;
}

void ResetFirmware() {
    std::memset(&keyQueue, 0, sizeof keyQueue);
    std::memset(learnedCodes, 0, sizeof learnedCodes);
    lastUnmatchedCode = 0;
    IR_ResetDecoders();
}

std::vector<int16_t> Queued() {
    std::vector<int16_t> out;
    while (keyQueue.Count() > 0) {
        out.push_back(keyQueue.Pop());
    }
    return out;
}

} // namespace

class CaptureTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        ResetFirmware();
        Bind();
    }
    void Bind() {
        receiver_ = B().Find<board::IrReceiver>(board::kIrReceiverName);
        remote_ = B().Find<board::InfraredRemote>(board::kRemoteName);
        ASSERT_TRUE(receiver_ != nullptr && remote_ != nullptr);
    }
    // The receiver's output shows the frame's pulses exactly, from `start` on.
    void Raw(Time start, const Durations& d) {
        std::vector<Time> times;
        for (uint16_t us : d) {
            times.push_back(us * kMicrosecond);
        }
        receiver_->Raw(start, times);
    }
    // Decodes the stamps as the interrupt handler does with the capture buffer.
    void Decode(const std::vector<uint16_t>& stamps) {
        ASSERT_LE(stamps.size(), size_t(IR_CAPTURE_SIZE));
        std::copy(stamps.begin(), stamps.end(), captureBuffer);
        Fw([&] { IR_DecodeFrame(captureBuffer, uint16_t(stamps.size())); });
    }
    // When timer 1 starts counting in a capture started at power-on (as Capture does), on a
    // board built afresh before and after.
    Time TimerStart() {
        SetUp();
        Time start = 0;
        Fw([&] {
            IR_CaptureStart();
            start = B().Now() - Time(B().Find<board::Timer1>(board::kTimer1Name)->Count()) * 200;
            IR_CaptureStop();
        });
        SetUp();
        return start;
    }
    // Runs the capture until `until`, noting when the first key arrived.
    std::vector<int16_t> Capture(Time until, Time* firstKey = nullptr) {
        std::vector<int16_t> keys;
        Fw([&] {
            IR_CaptureStart();
            while (B().Now() < until) {
                RTOS_Sleep(1);
                if (keyQueue.Count() > 0 && firstKey != nullptr && keys.empty()) {
                    *firstKey = B().Now();
                }
                while (keyQueue.Count() > 0) {
                    keys.push_back(keyQueue.Pop());
                }
            }
            IR_CaptureStop();
        });
        return keys;
    }

    board::IrReceiver* receiver_ = nullptr;
    board::InfraredRemote* remote_ = nullptr;
};

TEST_F(CaptureTest, DurationsFromStampsDropGlitchesAndWrapModuloTheTimerPeriod) {
    learnedCodes[VK_PLAY] = kNecPlay;
    const Durations frame = NecCommand(0x04, 0x08);
    struct Case {
        const char* what;
        std::vector<uint16_t> stamps;
        int16_t key;
    };
    std::vector<uint16_t> lead10 = Stamps(frame, 1050), lead11 = Stamps(frame, 1055);
    lead10.insert(lead10.begin(), 1000);
    lead11.insert(lead11.begin(), 1000);
    // A glitch inside the header mark: 10 us of light missing splits the mark in two.
    Durations split = frame;
    split[0] = 4000;
    split.insert(split.begin() + 1, {10, 4990});
    const Case cases[] = {
        {"plain", Stamps(frame), VK_PLAY},
        {"across the timer's wrap", Stamps(frame, 60000), VK_PLAY},
        {"an edge 10 us before the frame is a glitch, dropped", lead10, VK_PLAY},
        {"an edge 11 us before it is a duration, and the frame is rejected", lead11, 0},
        {"a dropped glitch inside a pulse still splits it", Stamps(split), 0},
        {"a single edge", {1234}, 0},
    };
    for (const Case& c : cases) {
        IR_ResetDecoders();
        Decode(c.stamps);
        std::vector<int16_t> expected;
        if (c.key != 0) {
            expected.push_back(c.key);
        }
        EXPECT_EQ(Queued(), expected) << c.what;
        EXPECT_EQ(lastUnmatchedCode, 0u) << c.what;
    }
}

TEST_F(CaptureTest, LearntCodesGiveKeysOthersWaitForLearningAndRepeatsNeither) {
    learnedCodes[VK_STOP] = kShortPlay;
    learnedCodes[VK_PAUSE] = kRc5Play | IR_REPEAT; // a repeat flag in the table never matches
    Decode(Stamps(ShortCommand(0x07, 0x47)));
    EXPECT_EQ(Queued(), std::vector<int16_t>{VK_STOP});
    EXPECT_EQ(lastUnmatchedCode, 0u);

    Decode(Stamps(NecCommand(0x04, 0x08)));
    EXPECT_EQ(lastUnmatchedCode, kNecPlay); // kept for the learning dialog
    Decode(Stamps(NecRepeat()));
    EXPECT_EQ(lastUnmatchedCode, 0u); // the button held: not to be learnt
    Decode(Stamps(Rc5(true, 20, 53)));
    EXPECT_EQ(lastUnmatchedCode, kRc5Play);
    Decode(Stamps(Rc5(true, 20, 53)));
    EXPECT_EQ(lastUnmatchedCode, 0u);
    EXPECT_TRUE(Queued().empty());
    // Nothing recognised leaves an unmatched code alone.
    Decode(Stamps(NecCommand(0x04, 0x08)));
    Decode(Stamps({9000, 1000, 560}));
    EXPECT_EQ(lastUnmatchedCode, kNecPlay);
}

TEST_F(CaptureTest, AFrameEndsAfterAWholeQuietTimerPeriodAndGivesItsKeyOnce) {
    const Durations frames[] = {NecCommand(0x04, 0x08), ShortCommand(0x07, 0x47),
                                Rc5(true, 20, 53)};
    for (size_t i = 0; i < 3; ++i) {
        SetUp();
        learnedCodes[VK_PLAY] = kNecPlay;
        learnedCodes[VK_STOP] = kShortPlay;
        learnedCodes[VK_PAUSE] = kRc5Play;
        Time start = 50 * kMillisecond, end = start;
        for (uint16_t us : frames[i]) {
            end += us * kMicrosecond;
        }
        Raw(start, frames[i]);
        Time firstKey = 0;
        EXPECT_EQ(Capture(500 * kMillisecond, &firstKey), std::vector<int16_t>{int16_t(i + 1)})
            << i;
        // Seen at the first 1 ms poll after the interrupt that ended it.
        EXPECT_GE(firstKey, end + kPeriod) << i;
        EXPECT_LE(firstKey, end + 2 * kPeriod + kMillisecond) << i;
        EXPECT_EQ(B().Pic().InService(), 0u) << i; // the chained handler ended each interrupt
    }
}

TEST_F(CaptureTest, NoEdgesNeverDecodeAndAStrayEdgeDoesNotSwallowTheNextPress) {
    learnedCodes[VK_PLAY] = kNecPlay;
    EXPECT_TRUE(Capture(300 * kMillisecond).empty());
    EXPECT_EQ(lastUnmatchedCode, 0u);

    // A single edge (the output goes low and stays so past the capture): a frame of one
    // stamp, no durations. No key, no code.
    SetUp();
    learnedCodes[VK_PLAY] = kNecPlay;
    receiver_->Raw(40 * kMillisecond, {250 * kMillisecond});
    EXPECT_TRUE(Capture(120 * kMillisecond).empty());
    EXPECT_EQ(lastUnmatchedCode, 0u);

    // A glitch (two edges) is decoded alone, as nothing, at the second interrupt after it. A
    // press that starts just after that interrupt has two stamps by the next one, as many as
    // the glitch had: that is not a finished frame, and the press gives its key.
    const Time interrupt1 = TimerStart() + kPeriod, interrupt2 = interrupt1 + kPeriod;
    learnedCodes[VK_PLAY] = kNecPlay;
    receiver_->Raw(interrupt1 - 2 * kMillisecond, {100 * kMicrosecond});
    Raw(interrupt2 + 500 * kMicrosecond, NecCommand(0x04, 0x08));
    EXPECT_EQ(Capture(300 * kMillisecond), std::vector<int16_t>{VK_PLAY});
}

TEST_F(CaptureTest, ASpaceLongerThanATimerPeriodIsMeasuredModuloThePeriod) {
    // The header space one period longer than 4.5 ms, placed so that only one interrupt falls
    // inside it (the frame does not end there): its stamps differ by 4.5 ms of counts.
    const Time interrupt1 = TimerStart() + kPeriod;
    learnedCodes[VK_PLAY] = kNecPlay;
    Durations frame = NecCommand(0x04, 0x08);
    std::vector<Time> light;
    for (uint16_t us : frame) {
        light.push_back(us * kMicrosecond);
    }
    light[1] += kPeriod;
    receiver_->Raw(interrupt1 - 4 * kMillisecond, light);
    EXPECT_EQ(Capture(300 * kMillisecond), std::vector<int16_t>{VK_PLAY});
}

TEST_F(CaptureTest, TheTimerInterruptChainsAndTheKernelKeepsItsTime) {
    board::Timer1* timer = B().Find<board::Timer1>(board::kTimer1Name);
    board::DmaController* dma = B().Find<board::DmaController>(board::kDmaName);
    const CPU_HANDLER before = B().Vector(0x12);
    uint32_t ticks0 = 0, ticks1 = 0;
    Time slept = 0;
    Fw([&] {
        IR_CaptureStart();
        EXPECT_TRUE(timer->Running());
        EXPECT_TRUE(dma->Running(1));
        EXPECT_EQ(B().Vector(0x12), &IR_TimerInterrupt);
        RTOS_GetTicks(&ticks0);
        Time t = B().Now();
        RTOS_Sleep(1000);
        slept = B().Now() - t;
        RTOS_GetTicks(&ticks1);
        IR_CaptureStop();
    });
    EXPECT_EQ(ticks1 - ticks0, 1000u);
    EXPECT_LT(slept, 1001 * kMillisecond);
    EXPECT_GE(timer->MaxCounts(), 76u); // 1 s / 13.1 ms
    EXPECT_EQ(B().Pic().InService(), 0u);
    EXPECT_FALSE(timer->Running());
    EXPECT_FALSE(dma->Running(1));
    EXPECT_EQ(B().Vector(0x12), before);

    // With no handler before it the capture ends each interrupt itself: the timer goes on
    // interrupting, a frame still ends, and nothing stays in service.
    SetUp();
    B().SetVector(0x12, nullptr);
    learnedCodes[VK_PLAY] = kNecPlay;
    Raw(50 * kMillisecond, NecCommand(0x04, 0x08));
    EXPECT_EQ(Capture(500 * kMillisecond), std::vector<int16_t>{VK_PLAY});
    EXPECT_EQ(B().Pic().InService(), 0u);
    EXPECT_GE(B().Find<board::Timer1>(board::kTimer1Name)->MaxCounts(), 38u); // 0.5 s / 13.1 ms

    // Stopped without a start (the platform check refused): the vector table stays.
    SetUp();
    B().SetVector(0x12, nullptr);
    Fw([] { IR_CaptureStop(); });
    EXPECT_EQ(B().Vector(0x12), nullptr);
    EXPECT_FALSE(B().Find<board::Timer1>(board::kTimer1Name)->Running());
}
