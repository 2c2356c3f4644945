// The whole receive path with the board's virtual remotes: light through the receiver (with its
// distortion), DMA stamps, the timer-1 handler and the decoders, into the key queue; and the
// key queue's interleaving of those pushes with the main task's pops and pushes.
#include "support/BoardTest.h"
#include "support/RemoteCodes.h"

#include "board/devices/IrReceiver.h"
#include "board/remote/InfraredRemote.h"
#include "board/remote/lirc/LircRemote.h"
#include "src/lib/keys/keyqueue.h"
#include "src/platform/cpu.h"
#include "src/platform/services.h"
#include "src/remote/ircapture.h"

#include <cstring>
#include <deque>
#include <random>
#include <vector>

using board::InfraredRemote;
using board::kMillisecond;
using board::Time;

namespace {} // namespace

class RemotesTest : public BoardTest {
protected:
    // A board with that remote in the user's hand, its buttons learnt.
    void Use(const char* remote) {
        board::BoardConfig config;
        config.remote = board::BuiltInDefinition(remote);
        Build(config);
        receiver_ = B().Find<board::IrReceiver>(board::kIrReceiverName);
        remote_ = B().Find<InfraredRemote>(board::kRemoteName);
        std::memset(&keyQueue, 0, sizeof keyQueue);
        std::memset(learnedCodes, 0, sizeof learnedCodes);
        for (int b = 0; b < board::kRemoteButtons; ++b) {
            learnedCodes[b + 1] = LearntCode(remote, b);
        }
    }
    void At(Time t, std::function<void()> action) {
        B().Events().At(t, "test input", std::move(action));
    }
    // Runs the capture until `until`, taking the keys as they come.
    std::vector<int16_t> Capture(Time until) {
        std::vector<int16_t> keys;
        Fw([&] {
            IR_CaptureStart();
            while (B().Now() < until) {
                RTOS_Sleep(10);
                while (keyQueue.Count() > 0) {
                    keys.push_back(keyQueue.Pop());
                }
            }
            IR_CaptureStop();
        });
        return keys;
    }

    board::IrReceiver* receiver_ = nullptr;
    InfraredRemote* remote_ = nullptr;
};

TEST_F(RemotesTest, EveryButtonOfEachRemoteGivesItsKeyOnce) {
    for (const char* name : kRemoteNames) {
        Use(name);
        std::vector<int16_t> expected;
        for (int b = 0; b < board::kRemoteButtons; ++b) {
            At((100 + 300 * b) * kMillisecond, [this, b] { remote_->Press(b); });
            expected.push_back(int16_t(b + 1));
        }
        EXPECT_EQ(Capture(9 * board::kSecond), expected) << name;
        EXPECT_TRUE(B().Faults().empty()) << name;
    }
}

TEST_F(RemotesTest, AHoldGivesOneKeyAndNoiseNoneWithoutDisturbingTheNextPress) {
    for (const char* name : kRemoteNames) {
        Use(name);
        At(100 * kMillisecond,
           [this] { remote_->Hold(board::RemoteButton("VOL_UP"), board::kSecond); });
        At(1500 * kMillisecond, [this] { remote_->Press(board::RemoteButton("STOP")); });
        EXPECT_EQ(Capture(2 * board::kSecond), (std::vector<int16_t>{VK_VOL_UP, VK_STOP})) << name;
        EXPECT_EQ(lastUnmatchedCode, 0u) << name;

        Use(name);
        At(100 * kMillisecond, [this] { receiver_->Noise(B().Now(), 500 * kMillisecond); });
        At(650 * kMillisecond, [this] { remote_->Press(board::RemoteButton("9")); });
        EXPECT_EQ(Capture(1200 * kMillisecond), std::vector<int16_t>{VK_9}) << name;
        EXPECT_GT(receiver_->EdgeCount(), 200u) << name; // the noise was there
    }
}

TEST_F(RemotesTest, AnRc5RemoteWhoseFirstPressCarriesToggleZeroIsHeardFromItsSecondPress) {
    Use("rc5");
    dynamic_cast<board::LircIrEncoder&>(remote_->Encoder()).Lirc().SetNextToggle(false);
    At(100 * kMillisecond, [this] { remote_->Press(board::RemoteButton("PLAY")); });
    At(400 * kMillisecond, [this] { remote_->Press(board::RemoteButton("PLAY")); });
    Fw([&] {
        IR_CaptureStart();
        RTOS_Sleep(300);
        EXPECT_EQ(keyQueue.Count(), 0); // taken for the button held
        EXPECT_EQ(lastUnmatchedCode, 0u);
        RTOS_Sleep(300);
        EXPECT_EQ(keyQueue.Count(), 1);
        IR_CaptureStop();
    });
}

// The capture's handler pushes the keys of presses at pseudo-random times while the main task
// pops and pushes codes of its own with pauses of varied length between its operations (and
// never fills the queue). The remote's keys and the main task's codes each come out complete
// and in their order, and every operation leaves interrupts enabled.
TEST_F(RemotesTest, CapturePushesInterleavedWithMainTaskOperationsLoseNothing) {
    Use("nec");
    std::mt19937 random(20261224);
    std::vector<int16_t> pressed;
    Time t = 50 * kMillisecond;
    for (int i = 0; i < 120; ++i) {
        int b = int(random() % board::kRemoteButtons);
        At(t, [this, b] { remote_->Press(b); });
        pressed.push_back(int16_t(b + 1));
        t += (160 + random() % 200) * kMillisecond; // a press and its decoding take ~95 ms
    }
    const Time end = t + 200 * kMillisecond;

    std::vector<int16_t> fromRemote, fromMain;
    int16_t nextOwn = 1000, mismatches = 0;
    Fw([&] {
        IR_CaptureStart();
        std::mt19937 steps(7);
        while (B().Now() < end || keyQueue.Count() > 0) {
            CPU_Spin(steps() % 2000); // busy elsewhere for up to 2.2 ms
            if (steps() % 3 == 0 && keyQueue.Count() < KEY_QUEUE_SIZE - 2) {
                keyQueue.Push(nextOwn++);
            } else if (keyQueue.Count() > 0) {
                int16_t code = keyQueue.Pop();
                (code >= 1000 ? fromMain : fromRemote).push_back(code);
            }
            if (!B().InterruptsEnabled()) {
                ++mismatches;
            }
        }
        IR_CaptureStop();
    });
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(fromRemote, pressed);
    std::vector<int16_t> own;
    for (int16_t c = 1000; c < nextOwn; ++c) {
        own.push_back(c);
    }
    EXPECT_EQ(fromMain, own);
    EXPECT_GT(nextOwn - 1000, 200);
}
