// The DMA controller at register level: addresses, unsynchronised and paced transfers, request
// pins, terminal count and its interrupt.
#include "support/BoardTest.h"
#include "support/PacedPort.h"

#include "board/peripherals/DmaController.h"
#include "board/peripherals/Pio.h"
#include "board/peripherals/Timer1.h"

#include <vector>

using board::DmaController;
using Dma = board::DmaController;
using board::kMicrosecond;
using board::Pio;
using board::Time;

namespace {

constexpr uint16_t kCh0 = DmaController::kChannel0, kCh1 = DmaController::kChannel1;
constexpr uint16_t kSrcLo = DmaController::kSourceLow, kSrcHi = DmaController::kSourceHigh;
constexpr uint16_t kDstLo = DmaController::kDestinationLow;
constexpr uint16_t kDstHi = DmaController::kDestinationHigh;
constexpr uint16_t kCount = DmaController::kCountRegister;
constexpr uint16_t kControl = DmaController::kControlRegister;
constexpr uint16_t kSinkPort = 0x0200;

std::vector<std::pair<int, Time>>* g_irqs = nullptr;
void Dma0Handler() {
    g_irqs->push_back({0x0A, board::Board::Current()->Now()});
    board::Board::DefaultHandler();
}
void Dma1Handler() {
    g_irqs->push_back({0x0B, board::Board::Current()->Now()});
    board::Board::DefaultHandler();
}

} // namespace

class DmaTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        dma_ = B().Find<DmaController>(board::kDmaName);
        pio_ = B().Find<Pio>(board::kPioName);
        ASSERT_TRUE(dma_ && pio_);
        g_irqs = &irqs_;
        CPU_SetVector(0x0A, Dma0Handler);
        CPU_SetVector(0x0B, Dma1Handler);
        block_ = B().Ram().Allocate(0x40000); // physical 0x20000..0x5FFFF
        ASSERT_EQ(block_, 0x20000u);
    }
    void Program(uint16_t base, uint32_t src, uint32_t dst, uint16_t count, uint16_t control) {
        B().OutWord(base + kControl, Dma::kChange);
        B().OutWord(base + kSrcLo, static_cast<uint16_t>(src));
        B().OutWord(base + kSrcHi, static_cast<uint16_t>(src >> 16));
        B().OutWord(base + kDstLo, static_cast<uint16_t>(dst));
        B().OutWord(base + kDstHi, static_cast<uint16_t>(dst >> 16));
        B().OutWord(base + kCount, count);
        start_ = B().Now();
        B().OutWord(base + kControl, control | Dma::kChange | Dma::kStart);
    }
    // Timer 1 free running from 0 and channel 1 set up as the infrared capture: the timer's
    // count to memory at 0x40000, words, source-synchronised, 4 transfers. Returns the time the
    // timer started.
    Time StartCapture() {
        B().OutWord(board::Timer1::kModePort, board::Timer1::kInh);
        B().OutWord(board::Timer1::kMaxAPort, 0);
        B().OutWord(board::Timer1::kCountPort, 0);
        const Time t0 = B().Now();
        B().OutWord(board::Timer1::kModePort,
                    board::Timer1::kEn | board::Timer1::kInh | board::Timer1::kCont);
        Program(kCh1, board::Timer1::kCountPort, 0x40000, 4,
                Dma::kDestMemory | Dma::kDestInc | Dma::kTc | Dma::kSrcSync | Dma::kPriority |
                    Dma::kWord);
        return t0;
    }
    uint32_t Reg20(uint16_t base, uint16_t lo) {
        uint32_t low = B().InWord(base + lo);
        return (static_cast<uint32_t>(B().InWord(base + lo + 2)) << 16) | low;
    }

    DmaController* dma_ = nullptr;
    Pio* pio_ = nullptr;
    uint32_t block_ = 0;
    Time start_ = 0;
    std::vector<std::pair<int, Time>> irqs_;
};

TEST_F(DmaTest, UnsynchronisedCopyRunsAtBusSpeedAndInterruptsAtTerminalCount) {
    uint8_t* ram = B().Ram().Data();
    for (int i = 0; i < 100; ++i) {
        ram[0x20000 + i] = static_cast<uint8_t>(i + 1);
    }
    // Memory to memory, both incrementing, bytes, stop and interrupt at terminal count.
    Fw([&] {
        Program(kCh0, 0x20000, 0x30000, 100,
                Dma::kDestMemory | Dma::kDestInc | Dma::kSrcMemory | Dma::kSrcInc | Dma::kTc |
                    Dma::kInt);
        B().RunUntil(start_ + 50 * DmaController::kTransfer - 1);
        EXPECT_EQ(dma_->Count(0), 50);
        EXPECT_TRUE(dma_->Running(0));
        B().RunUntil(start_ + 200 * kMicrosecond);
    });
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(ram[0x30000 + i], i + 1) << i;
    }
    EXPECT_EQ(ram[0x30000 + 100], 0);
    ASSERT_EQ(irqs_.size(), 1u);
    EXPECT_EQ(irqs_[0], std::make_pair(0x0A, start_ + 99 * DmaController::kTransfer));
    EXPECT_FALSE(dma_->Running(0));
    EXPECT_EQ(dma_->Count(0), 0);
}

TEST_F(DmaTest, PointersCarryAndBorrowAcross64KBoundariesIn20Bits) {
    struct Case {
        uint32_t src, dst;
        uint16_t control, count;
        uint32_t srcAfter, dstAfter;
    };
    const Case cases[] = {
        // words up from 0x2FFFE into the next 64 KB; destination down from 0x40001 below it
        {0x2FFFE, 0x40001,
         Dma::kDestMemory | Dma::kDestDec | Dma::kSrcMemory | Dma::kSrcInc | Dma::kWord, 2, 0x30002,
         0x3FFFD},
        // bytes; destination "both" bits set stays where it is
        {0x3FFFF, 0x50000,
         Dma::kDestMemory | Dma::kDestDec | Dma::kDestInc | Dma::kSrcMemory | Dma::kSrcInc, 3,
         0x40002, 0x50000},
    };
    for (const Case& c : cases) {
        Fw([&] {
            Program(kCh1, c.src, c.dst, c.count, c.control | Dma::kTc);
            B().Advance(10 * kMicrosecond);
            EXPECT_EQ(Reg20(kCh1, kSrcLo), c.srcAfter);
            EXPECT_EQ(Reg20(kCh1, kDstLo), c.dstAfter);
        });
    }
}

// An I/O-side pointer stepping across the top of the 1 MB space wraps in 20 bits: the ports it
// reaches are its low 16 bits, and its registers read back within the 20 bits.
TEST_F(DmaTest, PointerCrossingTheTopOfTheAddressSpaceWrapsIn20Bits) {
    struct Recorder : board::PortDevice {
        uint16_t ReadPort(uint16_t, bool) override { return 0; }
        void WritePort(uint16_t port, uint16_t, bool) override { ports.push_back(port); }
        std::vector<uint16_t> ports;
    } recorder;
    B().Io().Map(0xFFFE, 0xFFFF, &recorder, "top ports");
    B().Io().Map(0x0000, 0x0001, &recorder, "bottom ports");
    struct Case {
        uint32_t dst;
        uint16_t direction;
        std::vector<uint16_t> ports;
        uint32_t dstAfter;
    };
    const Case cases[] = {
        {0xFFFFE, Dma::kDestInc, {0xFFFE, 0xFFFF, 0x0000, 0x0001}, 0x00002},
        {0x00001, Dma::kDestDec, {0x0001, 0x0000, 0xFFFF, 0xFFFE}, 0xFFFFD},
    };
    for (const Case& c : cases) {
        recorder.ports.clear();
        Fw([&] {
            Program(kCh0, block_, c.dst, 4,
                    Dma::kSrcMemory | Dma::kSrcInc | c.direction | Dma::kTc);
            B().Advance(10 * kMicrosecond);
            EXPECT_EQ(Reg20(kCh0, kDstLo), c.dstAfter);
            EXPECT_EQ(Reg20(kCh0, kSrcLo), block_ + 4);
        });
        EXPECT_EQ(recorder.ports, c.ports);
    }
}

TEST_F(DmaTest, PacedTransferMovesOnlyWhileTheRequestStands) {
    PacedPort sink(*pio_, 0);
    B().Io().Map(kSinkPort, kSinkPort, &sink, "sink");
    Time resumed = 0;
    Fw([&] {
        // Memory to the port, destination-synchronised, like the decoder feed.
        Program(kCh0, 0x20000, kSinkPort, 1000,
                Dma::kSrcMemory | Dma::kSrcInc | Dma::kTc | Dma::kInt | Dma::kDestSync);
        B().Advance(100 * kMicrosecond);
        EXPECT_TRUE(sink.writes.empty()) << "no request, no transfer";

        // The request held high for exactly 100 us: 250 transfers of 400 ns.
        const Time t = B().Now();
        B().Events().At(t + 10 * kMicrosecond, "up", [&] { sink.Room(100000); });
        B().Events().At(t + 110 * kMicrosecond, "down", [&] { pio_->Drive(12, false); });
        B().RunUntil(t + 200 * kMicrosecond);
        EXPECT_EQ(sink.writes.size(), 250u);
        EXPECT_EQ(dma_->Count(0), 750);

        // The device drops its request when full: it gets exactly what it has room for.
        sink.Room(7);
        B().Advance(100 * kMicrosecond);
        EXPECT_EQ(sink.writes.size(), 257u);

        // As a plain input the pin gives no requests: the transfer pauses where it is.
        B().OutWord(Pio::kDirection0, 1u << 12);
        sink.Room(100000);
        B().Advance(100 * kMicrosecond);
        EXPECT_EQ(sink.writes.size(), 257u);
        EXPECT_TRUE(dma_->Running(0));
        // Back in its function the standing request resumes it, to terminal count.
        resumed = B().Now();
        B().OutWord(Pio::kDirection0, 0);
        B().Advance(1000 * kMicrosecond);
    });
    EXPECT_EQ(sink.writes.size(), 1000u);
    ASSERT_EQ(irqs_.size(), 1u);
    EXPECT_EQ(irqs_[0].second, resumed + 742 * DmaController::kTransfer);
    EXPECT_FALSE(dma_->Running(0));
}

TEST_F(DmaTest, TerminalCountOfARequestHeldHighIsExact) {
    PacedPort sink(*pio_, 100000);
    B().Io().Map(kSinkPort, kSinkPort, &sink, "sink");
    Fw([&] {
        Program(kCh0, 0x20000, kSinkPort, 2048,
                Dma::kSrcMemory | Dma::kSrcInc | Dma::kTc | Dma::kInt | Dma::kDestSync);
        B().Advance(2 * board::kMillisecond);
    });
    EXPECT_EQ(sink.writes.size(), 2048u);
    ASSERT_EQ(irqs_.size(), 1u);
    EXPECT_EQ(irqs_[0].second, start_ + 2047 * DmaController::kTransfer);
}

TEST_F(DmaTest, EachRequestPulseStoresTheTimerCountOfThatInstant) {
    Fw([&] {
        const Time t0 = StartCapture();
        for (Time at : {10, 25, 26}) {
            B().Events().At(t0 + at * kMicrosecond, "edge", [&] { pio_->Pulse(13); });
        }
        B().RunUntil(t0 + 100 * kMicrosecond);
        EXPECT_EQ(dma_->Count(1), 1);
        EXPECT_TRUE(dma_->Running(1));
    });
    const uint8_t* ram = B().Ram().Data() + 0x40000;
    auto stamp = [&](int i) { return ram[2 * i] | (ram[2 * i + 1] << 8); };
    EXPECT_EQ(stamp(0), 50);
    EXPECT_EQ(stamp(1), 125);
    EXPECT_EQ(stamp(2), 130);
    EXPECT_EQ(stamp(3), 0);
    EXPECT_TRUE(irqs_.empty());
}

TEST_F(DmaTest, ChannelOneInterruptsAsTypeOBAndCountZeroMeans65536) {
    Fw([&] {
        Program(kCh1, 0x20000, 0x30000, 0,
                Dma::kDestMemory | Dma::kDestInc | Dma::kSrcMemory | Dma::kSrcInc | Dma::kTc |
                    Dma::kInt);
        B().RunUntil(start_ + 65535 * DmaController::kTransfer - 1);
        EXPECT_TRUE(dma_->Running(1));
        B().Advance(DmaController::kTransfer);
    });
    EXPECT_EQ(dma_->Transfers(1), 65536u);
    ASSERT_EQ(irqs_.size(), 1u);
    EXPECT_EQ(irqs_[0].first, 0x0B);
}

TEST_F(DmaTest, MisuseIsAFaultAndTimer2RequestsAreNotModelled) {
    AllowFaults();
    struct Case {
        uint16_t control;
        uint32_t dst;
        size_t faults, notModelled;
        uint64_t transfers; // the channel does not run with a mode it cannot follow
    };
    for (Case c :
         {Case{Dma::kDestMemory | Dma::kSrcMemory | Dma::kSrcInc | Dma::kTc | Dma::kDestSync |
                   Dma::kSrcSync,
               0x30000, 1, 0, 0},
          Case{Dma::kDestMemory | Dma::kSrcMemory | Dma::kSrcInc | Dma::kTc | Dma::kTimer2, 0x30000,
               0, 1, 0},
          Case{Dma::kDestMemory | Dma::kSrcMemory | Dma::kSrcInc | Dma::kTc, 0x90000, 1, 0, 4}}) {
        size_t faults = B().Faults().size();
        size_t notModelled = B().Reported().NotModelled().size();
        Fw([&] {
            Program(kCh0, 0x20000, c.dst, 4, c.control);
            B().Advance(10 * kMicrosecond);
        });
        EXPECT_EQ(B().Faults().size(), faults + c.faults) << std::hex << c.control;
        EXPECT_EQ(B().Reported().NotModelled().size(), notModelled + c.notModelled)
            << std::hex << c.control;
        EXPECT_EQ(dma_->Transfers(0), c.transfers) << std::hex << c.control;
    }
}

// An unsynchronised channel ends at count 0 even with TC clear (the data sheet: only
// synchronised transfers run on past 0 without TC); without TC it raises no interrupt.
TEST_F(DmaTest, UnsynchronisedTransferEndsAtCountZeroWithoutTc) {
    Fw([&] {
        Program(kCh0, 0x20000, 0x30000, 4,
                Dma::kDestMemory | Dma::kDestInc | Dma::kSrcMemory | Dma::kSrcInc |
                    Dma::kInt); // memory to memory, INT without TC
        B().Advance(100 * kMicrosecond);
    });
    EXPECT_FALSE(dma_->Running(0));
    EXPECT_EQ(dma_->Count(0), 0);
    EXPECT_EQ(dma_->Transfers(0), 4u);
    EXPECT_TRUE(irqs_.empty());
}

// A second request edge while the channel is still in the transfer of the first (IR noise:
// edges 100 ns apart) is served at the channel's next free slot, 400 ns after the first.
TEST_F(DmaTest, EdgeLatchedWhileBusyIsServedAtTheNextFreeSlot) {
    Fw([&] {
        const Time t0 = StartCapture();
        B().Events().At(t0 + 10 * kMicrosecond, "edge", [&] { pio_->Pulse(13); });
        B().Events().At(t0 + 10100, "edge", [&] { pio_->Pulse(13); });
        B().RunUntil(t0 + 100 * kMicrosecond);
    });
    const uint8_t* ram = B().Ram().Data() + 0x40000;
    auto stamp = [&](int i) { return ram[2 * i] | (ram[2 * i + 1] << 8); };
    EXPECT_EQ(stamp(0), 50); // 10 us
    EXPECT_EQ(stamp(1), 52); // 10.4 us
}

// A device that stops wanting data from an event of its own (a decoder told to stop) syncs
// the channel through its request pin first: the transfers owed up to that instant reach it
// while it is still running, none arrive from inside its Drive.
TEST_F(DmaTest, DeviceDroppingItsRequestFromItsOwnEventSyncsTheChannelFirst) {
    struct Device : board::PortDevice {
        Pio* pio = nullptr;
        bool stopped = false;
        int writes = 0, late = 0;
        uint16_t ReadPort(uint16_t, bool) override { return 0; }
        void WritePort(uint16_t, uint16_t, bool) override {
            ++writes;
            late += stopped ? 1 : 0;
        }
        void Stop() {
            pio->SyncInput(board::pio::kDrq0);
            stopped = true;
            pio->Drive(board::pio::kDrq0, false);
        }
    } device;
    device.pio = pio_;
    B().Io().Map(kSinkPort, kSinkPort, &device, "device");
    pio_->Drive(board::pio::kDrq0, true);
    Fw([&] {
        Program(kCh0, 0x20000, kSinkPort, 1000,
                Dma::kSrcMemory | Dma::kSrcInc | Dma::kTc | Dma::kInt | Dma::kDestSync);
        B().Events().At(start_ + 10 * DmaController::kTransfer + 150, "stop",
                        [&] { device.Stop(); });
        B().Advance(100 * kMicrosecond);
    });
    EXPECT_EQ(device.late, 0);
    EXPECT_EQ(device.writes, 11); // the slots at 0, 400, ..., 4000 ns
    EXPECT_EQ(dma_->Count(0), 1000 - 11);
}

// A device that takes the channel's owed bytes as runs sees the same bytes at the same times
// as one that takes single writes, through request changes, the end of the allocated block
// and terminal count.
TEST_F(DmaTest, RunsToAPortGiveWhatSingleTransfersGive) {
    AllowFaults(); // the channel runs past the end of the block
    struct Device : PacedPort {
        Device(Pio& p, board::Board& b, bool r) : PacedPort(p, 0), pio(p), board(b), runs(r) {}
        void WritePort(uint16_t port, uint16_t v, bool word) override {
            times.push_back(board.Now());
            PacedPort::WritePort(port, v, word);
        }
        size_t WriteBytes(uint16_t port, const uint8_t* bytes, size_t n) override {
            if (!runs) {
                return 0;
            }
            const bool before = pio.Level(board::pio::kDrq0);
            size_t i = 0;
            while (i < n) {
                WritePort(port, bytes[i++], false);
                if (pio.Level(board::pio::kDrq0) != before) {
                    break;
                }
            }
            ++calls;
            return i;
        }
        Pio& pio;
        board::Board& board;
        bool runs;
        int calls = 0;
        std::vector<Time> times;
    };
    struct Outcome {
        std::vector<uint16_t> values;
        std::vector<Time> times, irqs;
        uint16_t count;
        size_t faults;
    };
    for (uint32_t i = 0; i < 0x100; ++i) {
        B().Ram().Write8(0x5FF00 + i, static_cast<uint8_t>(i * 7 + 3));
    }
    Device singles(*pio_, B(), false), taker(*pio_, B(), true);
    auto run = [&](Device& device) {
        const bool runs = device.runs;
        const uint16_t port = runs ? kSinkPort + 2 : kSinkPort;
        B().Io().Map(port, port, &device, "device");
        irqs_.clear();
        const size_t faults = B().Faults().size();
        Outcome o;
        Fw([&] {
            Program(kCh0, 0x5FF00, port, 600,
                    Dma::kSrcMemory | Dma::kSrcInc | Dma::kTc | Dma::kInt | Dma::kDestSync);
            const Time t = start_;
            B().Events().At(t + 7300, "room", [&] { device.Room(50); });
            B().Events().At(t + 100100, "room", [&] { device.Room(1000); });
            B().Events().At(t + 150050, "down", [&] { pio_->Drive(12, false); });
            B().Events().At(t + 170001, "room", [&] { device.Room(5000); });
            B().Advance(2 * board::kMillisecond);
            o.count = dma_->Count(0);
        });
        for (Time w : device.times) {
            o.times.push_back(w - start_);
        }
        for (auto [type, when] : irqs_) {
            o.irqs.push_back(when - start_);
        }
        o.values = device.writes;
        o.faults = B().Faults().size() - faults;
        EXPECT_EQ(device.calls > 0, runs);
        device.Room(0);
        return o;
    };
    const Outcome single = run(singles), runs = run(taker);
    EXPECT_EQ(single.values.size(), 600u);
    EXPECT_EQ(runs.values, single.values);
    EXPECT_EQ(runs.times, single.times);
    EXPECT_EQ(runs.irqs, single.irqs);
    EXPECT_EQ(single.irqs.size(), 1u);
    EXPECT_EQ(runs.count, single.count);
    EXPECT_EQ(runs.faults, single.faults);
    EXPECT_EQ(single.faults, 1u);
}
