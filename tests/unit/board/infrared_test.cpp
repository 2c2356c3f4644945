// The infrared receiver and the virtual remotes: edges at exact virtual times, each one a DMA
// transfer of timer 1's count, the receiver's distortion and noise, the remotes' frames as the
// protocols publish them, and raw captures in the mode2 text format.
#include "support/BoardTest.h"

#include "board/devices/IrReceiver.h"
#include "board/peripherals/DmaController.h"
#include "board/peripherals/Pio.h"
#include "board/peripherals/Timer1.h"
#include "board/remote/BuiltInRemotes.h"
#include "board/remote/InfraredRemote.h"
#include "board/remote/lirc/LircEncoder.h"
#include "board/remote/lirc/Mode2.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

using board::InfraredRemote;
using Dma = board::DmaController;
using board::IrEdge;
using board::IrReceiver;
using board::kMicrosecond;
using board::kMillisecond;
using board::Time;

namespace {

constexpr uint16_t kCh1 = 0xFFD0;
constexpr uint32_t kBuffer = 0x20000;
constexpr Time us = kMicrosecond;

// Low pulses of the receiver's output: (start, length) in edge order.
std::vector<std::pair<Time, Time>> Pulses(const std::vector<IrEdge>& edges) {
    std::vector<std::pair<Time, Time>> out;
    for (size_t i = 0; i + 1 < edges.size(); i += 2) {
        out.push_back({edges[i].time, edges[i + 1].time - edges[i].time});
    }
    return out;
}

// A built-in remote's frame of a button, as its first press sends it (RC-5: toggle as told) or
// as its repeat while held.
std::vector<Time> Sent(const char* remote, const char* button, bool repeat = false,
                       bool toggle = true) {
    board::LircEncoder encoder(board::BuiltInLirc(*board::FindBuiltInRemote(remote)));
    const board::LircButton& b = *encoder.Definition().Find(button);
    encoder.SetNextToggle(toggle);
    const std::vector<board::IrFrame> press = encoder.Press(b);
    return repeat ? encoder.Repeat(b).light : press[0].light;
}

constexpr Time kRc5HalfBit = 889 * kMicrosecond;

// Durations between successive edges.
std::vector<Time> Durations(const std::vector<IrEdge>& edges, size_t from = 0, size_t n = ~0u) {
    std::vector<Time> out;
    for (size_t i = from + 1; i < edges.size() && out.size() < n; ++i) {
        out.push_back(edges[i].time - edges[i - 1].time);
    }
    return out;
}

} // namespace

class InfraredTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        Bind();
    }
    void Bind() {
        receiver_ = B().Find<IrReceiver>(board::kIrReceiverName);
        remote_ = B().Find<InfraredRemote>(board::kRemoteName);
        ASSERT_TRUE(receiver_ && remote_);
        ASSERT_EQ(B().Ram().Allocate(0x10000), kBuffer);
    }
    // The capture as the firmware sets it up: timer 1 free running from 0, channel 1 copying
    // its count into the buffer at each request. Returns the time the timer started.
    Time StartCapture(uint16_t count = 1024) {
        B().OutWord(board::Timer1::kModePort, board::Timer1::kInh);
        B().OutWord(board::Timer1::kMaxAPort, 0);
        B().OutWord(board::Timer1::kCountPort, 0);
        const Time t0 = B().Now();
        B().OutWord(board::Timer1::kModePort,
                    board::Timer1::kEn | board::Timer1::kInh | board::Timer1::kCont);
        B().OutWord(kCh1 + 0xA, Dma::kChange);
        B().OutWord(kCh1 + 0x0, board::Timer1::kCountPort);
        B().OutWord(kCh1 + 0x2, 0);
        B().OutWord(kCh1 + 0x4, static_cast<uint16_t>(kBuffer));
        B().OutWord(kCh1 + 0x6, kBuffer >> 16);
        B().OutWord(kCh1 + 0x8, count);
        B().OutWord(kCh1 + 0xA, Dma::kDestMemory | Dma::kDestInc | Dma::kTc | Dma::kSrcSync |
                                    Dma::kPriority | Dma::kWord | Dma::kChange | Dma::kStart);
        return t0;
    }
    uint16_t Stamp(int i) {
        const uint8_t* ram = B().Ram().Data() + kBuffer;
        return static_cast<uint16_t>(ram[2 * i] | (ram[2 * i + 1] << 8));
    }
    uint16_t Stored() {
        return static_cast<uint16_t>(1024 -
                                     B().Find<board::DmaController>(board::kDmaName)->Count(1));
    }
    void Use(const char* remote, uint64_t seed = 1) {
        board::BoardConfig config;
        config.remote = board::BuiltInDefinition(remote);
        config.irSeed = seed;
        Build(config);
        Bind();
    }

    IrReceiver* receiver_ = nullptr;
    InfraredRemote* remote_ = nullptr;
};

TEST_F(InfraredTest, EveryEdgeInBothDirectionsStoresTheTimerCountOfItsInstant) {
    receiver_->SetDistortion(false);
    Fw([&] {
        const Time t0 = StartCapture();
        EXPECT_TRUE(receiver_->Output());
        // Marks at 100 us (for 560 us) and 20 ms (for 9 ms): past one timer period too.
        receiver_->Send(t0 + 100 * us, {560 * us, 19340 * us, 9000 * us});
        B().RunUntil(t0 + 100 * us + 1);
        EXPECT_FALSE(receiver_->Output()); // active low: light pulls the output down
        B().RunUntil(t0 + 40 * kMillisecond);
        EXPECT_TRUE(receiver_->Output());
    });
    ASSERT_EQ(Stored(), 4);
    EXPECT_EQ(Stamp(0), 500);            // 100 us at 5 counts per microsecond
    EXPECT_EQ(Stamp(1), 3300);           // 660 us
    EXPECT_EQ(Stamp(2), 100000 % 65536); // 20 ms, wrapped
    EXPECT_EQ(Stamp(3), 145000 % 65536); // 29 ms
    const auto& edges = receiver_->Edges();
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_FALSE(edges[0].level);
    EXPECT_TRUE(edges[1].level);
}

TEST_F(InfraredTest, WithoutTheRequestPinsFunctionTheEdgesReachNoDma) {
    receiver_->SetDistortion(false);
    Fw([&] {
        const Time t0 = StartCapture();
        B().Find<board::Pio>(board::kPioName)->SetKind(1u << 13, board::Pio::Kind::kOutput);
        receiver_->Send(t0 + 100 * us, {560 * us});
        B().RunUntil(t0 + 2 * kMillisecond);
    });
    EXPECT_EQ(Stored(), 0);
    EXPECT_EQ(receiver_->Edges().size(), 2u);
}

TEST_F(InfraredTest, MarksComeOutLongerAndSpacesShorterWithSeededJitter) {
    auto run = [&](uint64_t seed) {
        Use("nec", seed);
        Fw([&] {
            StartCapture();
            remote_->Press(board::RemoteButton("PLAY"));
            B().Advance(100 * kMillisecond);
        });
        return receiver_->Edges();
    };
    const std::vector<IrEdge> first = run(7);
    const std::vector<Time> sent = Sent("nec", "PLAY");
    ASSERT_EQ(first.size(), sent.size() + 1);
    ASSERT_EQ(Stored(), first.size());
    std::set<Time> stretches;
    for (size_t i = 0; i + 1 < first.size(); ++i) {
        const Time got = first[i + 1].time - first[i].time;
        const Time d = got - sent[i];
        if (i % 2 == 0) {
            EXPECT_GE(d, IrReceiver::kMinStretch - IrReceiver::kStartJitter) << i;
            EXPECT_LE(d, IrReceiver::kMaxStretch) << i;
            stretches.insert(d);
        } else {
            EXPECT_GE(d, -IrReceiver::kMaxStretch) << i;
            EXPECT_LE(d, IrReceiver::kStartJitter - IrReceiver::kMinStretch) << i;
        }
    }
    EXPECT_GT(stretches.size(), 10u); // jitter, not one fixed stretch
    const auto same = run(7);
    ASSERT_EQ(same.size(), first.size());
    EXPECT_EQ(same.back().time, first.back().time);
    EXPECT_NE(run(8).back().time, first.back().time);
}

TEST_F(InfraredTest, NecFrameRepeatsAndCodesFollowThePublishedTimings) {
    const std::vector<Time> frame = Sent("nec", "PLAY"); // command 0x43
    ASSERT_EQ(frame.size(), 67u);
    EXPECT_EQ(frame[0], 9000 * us);
    EXPECT_EQ(frame[1], 4500 * us);
    uint32_t word = 0;
    for (int bit = 0; bit < 32; ++bit) {
        EXPECT_EQ(frame[2 + 2 * bit], 560 * us);
        const Time space = frame[3 + 2 * bit];
        ASSERT_TRUE(space == 560 * us || space == 1690 * us);
        word |= static_cast<uint32_t>(space == 1690 * us) << bit;
    }
    EXPECT_EQ(frame[66], 560 * us);
    // Address 0x00 and its complement, command 0x43 and its complement, LSB first.
    EXPECT_EQ(word, 0xBC43FF00u);
    EXPECT_EQ(Sent("nec", "PLAY", true), (std::vector<Time>{9000 * us, 2250 * us, 560 * us}));

    // Held for 300 ms: the frame at once, repeats 108 and 216 ms later, nothing after.
    receiver_->SetDistortion(false);
    Fw([&] {
        const Time t0 = B().Now();
        remote_->Hold(0, 300 * kMillisecond);
        B().Advance(600 * kMillisecond);
        const auto& e = receiver_->Edges();
        ASSERT_EQ(e.size(), 68u + 4 + 4);
        EXPECT_EQ(e[0].time, t0);
        EXPECT_EQ(e[68].time, t0 + 108 * kMillisecond);
        EXPECT_EQ(e[72].time, t0 + 216 * kMillisecond);
        EXPECT_EQ(Durations(e, 68, 3), (std::vector<Time>{9000 * us, 2250 * us, 560 * us}));
    });
}

TEST_F(InfraredTest, ShortHeaderFrameSendsTheAddressTwiceAndRepeatsWhole) {
    Use("short");
    const std::vector<Time> frame = Sent("short", "PLAY"); // command 0x47
    ASSERT_EQ(frame.size(), 67u);
    EXPECT_EQ(frame[0], 4500 * us);
    EXPECT_EQ(frame[1], 4500 * us);
    uint32_t word = 0;
    for (int bit = 0; bit < 32; ++bit) {
        word |= static_cast<uint32_t>(frame[3 + 2 * bit] == 1690 * us) << bit;
    }
    EXPECT_EQ(word, 0xB8470707u); // 0x07, 0x07, command 0x47, its complement
    const board::IrFrame repeat = remote_->Encoder().Repeat(*remote_->Code(0));
    EXPECT_EQ(repeat.light, frame);
    EXPECT_EQ(repeat.period, 108 * kMillisecond);
}

// Reads an RC-5 frame back from its light: the level in the middle of each half bit, the first
// (dark) half of the start bit before the first mark.
uint32_t Rc5Word(const std::vector<Time>& light) {
    std::vector<bool> halves = {false};
    for (size_t i = 0; i < light.size(); ++i) {
        for (Time t = 0; t < light[i]; t += kRc5HalfBit) {
            halves.push_back(i % 2 == 0);
        }
    }
    halves.resize(28, false);
    uint32_t word = 0;
    for (int bit = 0; bit < 14; ++bit) {
        EXPECT_NE(halves[2 * bit], halves[2 * bit + 1]) << "no transition in bit " << bit;
        word = (word << 1) | halves[2 * bit + 1];
    }
    return word;
}

TEST_F(InfraredTest, Rc5FramesCarryAddressCommandAndAToggleThatChangesPerPress) {
    Use("rc5");
    receiver_->SetDistortion(false);
    const int stop = board::RemoteButton("STOP"); // command 54 = 0b110110
    // 1, 1, toggle, address 20 = 0b10100, command.
    EXPECT_EQ(Rc5Word(Sent("rc5", "STOP")), 0b11'1'10100'110110u);
    EXPECT_EQ(Rc5Word(Sent("rc5", "STOP", false, false)), 0b11'0'10100'110110u);
    EXPECT_EQ(Rc5Word(Sent("rc5", "0")), 0b11'1'10100'000000u); // command 0
    for (auto d : Sent("rc5", "0")) {
        EXPECT_TRUE(d == 889 * us || d == 1778 * us);
    }

    // Press, hold, press: toggles 1, 0 (kept by the hold's repeats), 1.
    std::vector<Time> starts;
    Fw([&] {
        remote_->Press(stop);
        remote_->Hold(stop, 200 * kMillisecond);
        remote_->Press(stop);
        B().Advance(2 * board::kSecond);
    });
    std::vector<uint32_t> words;
    const auto& e = receiver_->Edges();
    size_t begin = 0;
    for (size_t i = 1; i <= e.size(); ++i) {
        if (i == e.size() || e[i].time - e[i - 1].time > 10 * kMillisecond) {
            std::vector<IrEdge> one(e.begin() + begin, e.begin() + i);
            words.push_back(Rc5Word(Durations(one)));
            starts.push_back(e[begin].time);
            begin = i;
        }
    }
    const uint32_t one = 0b11'1'10100'110110u, zero = 0b11'0'10100'110110u;
    EXPECT_EQ(words, (std::vector<uint32_t>{one, zero, zero, one}));
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts[2] - starts[1], 113778 * us);
    // The next press waits until the thumb has let go: the frame's end plus the release gap.
    const Time frameLength = e.back().time - starts[3];
    EXPECT_EQ(starts[1] - starts[0], frameLength + InfraredRemote::kReleaseGap);
}

TEST_F(InfraredTest, EveryButtonHasItsOwnCodeOnEachRemote) {
    EXPECT_EQ(board::RemoteButton("PLAY"), 0);
    EXPECT_EQ(board::RemoteButton("0"), 7);
    EXPECT_EQ(board::RemoteButton("POWER"), 27);
    EXPECT_EQ(board::RemoteButton("play"), -1);
    ASSERT_EQ(board::BuiltInRemotes().size(), 3u);
    for (const board::BuiltInRemote& row : board::BuiltInRemotes()) {
        EXPECT_EQ(board::FindBuiltInRemote(row.name), &row);
        Use(row.name);
        EXPECT_EQ(remote_->Name(), row.name);
        // Every button sends a frame of its own (RC-5: a command the field bit 1 allows).
        std::set<std::vector<Time>> frames;
        for (int b = 0; b < board::kRemoteButtons; ++b) {
            ASSERT_TRUE(remote_->HasButton(b));
            frames.insert(Sent(row.name, board::kRemoteButtonNames[b]));
            if (row.protocol == board::BuiltInProtocol::kRc5) {
                EXPECT_LT(row.commands[b], 64u);
            }
        }
        EXPECT_EQ(frames.size(), 28u) << row.name;
    }
    EXPECT_EQ(board::FindBuiltInRemote("sony"), nullptr);
}

namespace {

// A remote made of data and an encoder of its own: one mark per frame as long as the button's
// code in milliseconds, repeats half as long, every 50 ms, at least two repeats per press.
class MarkEncoder : public board::IrEncoder {
public:
    board::IrFrame Press(uint64_t code) override {
        return {{Time(code) * kMillisecond}, 50 * kMillisecond};
    }
    board::IrFrame Repeat(uint64_t code) override {
        return {{Time(code) * kMillisecond / 2}, 50 * kMillisecond};
    }
    int MinimumRepeats() const override { return 2; }
};

board::RemoteDefinition MarkRemote() {
    board::RemoteDefinition remote;
    remote.name = "marks";
    remote.makeEncoder = [] { return std::make_unique<MarkEncoder>(); };
    remote.codes[board::RemoteButton("PLAY")] = 4;
    remote.codes[board::RemoteButton("STOP")] = 6; // and no other button
    return remote;
}

} // namespace

TEST_F(InfraredTest, ARemoteIsDataAndItsEncoderSendsPressesRepeatsAndTheButtonsItHas) {
    board::BoardConfig config;
    config.remote = MarkRemote();
    Build(config);
    Bind();
    receiver_->SetDistortion(false);
    const int play = board::RemoteButton("PLAY"), stop = board::RemoteButton("STOP");
    std::vector<std::pair<Time, Time>> pulses;
    Fw([&] {
        const Time t0 = B().Now();
        EXPECT_FALSE(remote_->Press(board::RemoteButton("NEXT"))); // not on this remote
        EXPECT_TRUE(remote_->Idle());
        EXPECT_TRUE(remote_->Press(play));                    // a press: the frame and two repeats
        EXPECT_TRUE(remote_->Hold(stop, 180 * kMillisecond)); // after the release gap
        B().Advance(board::kSecond);
        for (auto [start, length] : Pulses(receiver_->Edges())) {
            pulses.push_back({start - t0, length});
        }
    });
    const Time ms = kMillisecond, gap = InfraredRemote::kReleaseGap;
    const Time stop0 = 100 * ms + 2 * ms + gap; // the last repeat of PLAY ends at 102 ms
    EXPECT_EQ(pulses, (std::vector<std::pair<Time, Time>>{{0, 4 * ms},
                                                          {50 * ms, 2 * ms},
                                                          {100 * ms, 2 * ms},
                                                          {stop0, 6 * ms},
                                                          {stop0 + 50 * ms, 3 * ms},
                                                          {stop0 + 100 * ms, 3 * ms},
                                                          {stop0 + 150 * ms, 3 * ms}}));
}

// Presses asked for while the remote is busy wait their turn: at most kQueue of a person's
// (Hold: a key held down on the keyboard must not leave a backlog), all of a script's (Queue).
TEST_F(InfraredTest, PressesWaitingForTheRemoteAreBoundedForHoldAndAllKeptForQueue) {
    receiver_->SetDistortion(false);
    const int dimmer = board::RemoteButton("DIMMER");
    auto frames = [&](bool queue) {
        Use("nec");
        receiver_->SetDistortion(false);
        int accepted = 0;
        Fw([&] {
            for (int i = 0; i < 11; ++i) {
                accepted += queue ? remote_->Queue(dimmer, 0) : remote_->Press(dimmer);
            }
            B().Advance(5 * board::kSecond);
            EXPECT_TRUE(remote_->Idle());
        });
        EXPECT_EQ(receiver_->Edges().size() % 68, 0u);
        return std::pair{accepted, receiver_->Edges().size() / 68};
    };
    // One sent at once, kQueue waiting, the rest dropped.
    EXPECT_EQ(frames(false),
              (std::pair<int, size_t>{1 + InfraredRemote::kQueue, 1 + InfraredRemote::kQueue}));
    EXPECT_EQ(frames(true), (std::pair<int, size_t>{11, 11}));
}

TEST_F(InfraredTest, NoiseIsShortRandomPulsesUntilItsEndAndRepeatsWithItsSeed) {
    auto run = [&](uint64_t seed) {
        Use("nec", seed);
        Fw([&] {
            receiver_->Noise(B().Now() + kMillisecond, 200 * kMillisecond);
            receiver_->Noise(B().Now() + 150 * kMillisecond, 100 * kMillisecond); // overlaps
            receiver_->Noise(B().Now() + 400 * kMillisecond, 10 * kMillisecond);
            B().Advance(board::kSecond);
            EXPECT_TRUE(receiver_->Output());
        });
        return receiver_->Edges();
    };
    const auto edges = run(3);
    ASSERT_GT(edges.size(), 100u);
    EXPECT_EQ(edges.size() % 2, 0u);
    EXPECT_GE(edges.front().time, kMillisecond);
    for (auto [start, length] : Pulses(edges)) {
        EXPECT_LE(length, IrReceiver::kNoiseMaxPulse);
        EXPECT_TRUE(start < 251 * kMillisecond ||
                    (start >= 400 * kMillisecond && start < 410 * kMillisecond))
            << start;
    }
    for (Time gap : Durations(edges)) {
        if (gap > IrReceiver::kNoiseMaxGap) {
            EXPECT_GT(gap, 100 * kMillisecond); // only between the bursts
        }
    }
    EXPECT_EQ(run(3).back().time, edges.back().time);
}

TEST(Mode2, ParsesCapturesAndMergesWhatTheReceiverCannotTellApart) {
    struct Case {
        const char* text;
        std::vector<Time> want;
    };
    const Case cases[] = {
        {"pulse 9000\nspace 4500\npulse 560\n", {9000 * us, 4500 * us, 560 * us}},
        // The tool's own lines, the time before the first pulse, CR LF, a trailing space.
        {"Using driver default on device /dev/lirc0\r\nTrying device: /dev/lirc0\r\n"
         "Using device: /dev/lirc0\r\nspace 16777215\r\npulse 889\r\nspace 889\r\n",
         {889 * us}},
        // Pulses or spaces in a row add up; timeout is a space; comments and blanks.
        {"# a capture\n\npulse 100\npulse 50\nspace 10\ntimeout 20\n  pulse   7  \n",
         {150 * us, 30 * us, 7 * us}},
    };
    for (const Case& c : cases) {
        std::vector<Time> got;
        std::string error;
        EXPECT_TRUE(board::ParseMode2(c.text, &got, &error)) << c.text << error;
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(Mode2, RefusesWhatIsNoCaptureNamingTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"pulse 100\nspace\n", "line 2: '' is no duration (1 to 16777215 microseconds)"},
        {"pulse 100\nspace 0\n", "line 2: '0' is no duration (1 to 16777215 microseconds)"},
        {"pulse 16777216\n", "line 1: '16777216' is no duration (1 to 16777215 microseconds)"},
        {"pulse -5\n", "line 1: '-5' is no duration (1 to 16777215 microseconds)"},
        {"pulse 12 us\n", "line 1: '12 us' is no duration (1 to 16777215 microseconds)"},
        {"\n\ncode: 0x14709b0000\n",
         "line 3: 'code: 0x14709b0000' is no pulse, space or timeout line"},
        {"pulse\x01 5\n", "line 1: 'pulse\\x01 5' is no pulse, space or timeout line"},
        {"space 100\n# nothing else\n", "no pulse in the capture"},
        {"", "no pulse in the capture"},
    };
    for (const Case& c : cases) {
        std::vector<Time> got = {1};
        std::string error;
        EXPECT_FALSE(board::ParseMode2(c.text, &got, &error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(got.empty());
    }
    std::vector<Time> got;
    std::string error;
    EXPECT_FALSE(board::LoadMode2("/nonexistent/capture.txt", &got, &error));
    EXPECT_EQ(error, "/nonexistent/capture.txt: no such file");
    // A kernel file says it is empty and goes on for gigabytes: read no further than a capture.
    const char* endless = "/proc/self/pagemap";
    if (std::FILE* f = std::fopen(endless, "rb")) {
        std::fclose(f);
        EXPECT_FALSE(board::LoadMode2(endless, &got, &error));
        EXPECT_EQ(error, std::string(endless) + ": larger than any capture (over 32 MiB)");
    }
}

TEST_F(InfraredTest, RawTimingsPassTheReceiverUnchanged) {
    std::vector<Time> raw;
    std::string error;
    ASSERT_TRUE(board::ParseMode2("pulse 9050\nspace 4410\npulse 640\nspace 470\npulse 645\n", &raw,
                                  &error));
    Fw([&] {
        const Time t0 = StartCapture();
        receiver_->Raw(t0 + 1000 * us, raw);
        B().Advance(20 * kMillisecond);
    });
    const auto& e = receiver_->Edges();
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(Durations(e), raw);
    ASSERT_EQ(Stored(), 6);
    EXPECT_EQ(static_cast<uint16_t>(Stamp(1) - Stamp(0)), 9050 * 5);
}
