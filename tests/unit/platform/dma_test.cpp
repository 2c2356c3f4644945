// The firmware's DMA, PIO and chip-select layer on the board's peripheral models.
#include "support/BoardTest.h"
#include "support/PacedPort.h"

#include "board/peripherals/ChipSelects.h"
#include "board/peripherals/DmaController.h"
#include "board/peripherals/Pio.h"
#include "src/platform/dma.h"

#include <cstdio>
#include <string>
#include <vector>

using board::DmaController;
using board::kMicrosecond;
using board::Pio;
using board::Time;

namespace {

constexpr uint16_t kPort = 0x0200;

} // namespace

class DmaLayerTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        dma_ = B().Find<DmaController>(board::kDmaName);
        pio_ = B().Find<Pio>(board::kPioName);
        ASSERT_TRUE(dma_ && pio_);
        port_ = std::make_unique<PacedPort>(*pio_, 0);
        B().Io().Map(kPort, kPort, port_.get(), "test port");
        CPU_SetVector(0x0A, board::Board::DefaultHandler);
    }
    // The decoder feed's descriptor over a block of far memory.
    DMA_DESC Feed(FARPTR block, uint16_t count) {
        DMA_DESC d{count, 0x1780, block, kPort};
        return d;
    }
    DmaController* dma_ = nullptr;
    Pio* pio_ = nullptr;
    std::unique_ptr<PacedPort> port_;
};

TEST_F(DmaLayerTest, StartProgramsTheFull20BitAddressInOrder) {
    Fw([&] {
        FARPTR block = CPU_FarAlloc(0x100); // physical 0x20000
        ASSERT_EQ(FP_Linear(block), 0x20000u);
        B().Io().ClearTrace();
        DMA_DESC d = Feed(FP_Make(0x1FFF, 0x0020), 16); // 0x20010
        DMA_Start(0, &d);
    });
    std::vector<std::pair<uint16_t, uint16_t>> writes;
    for (const board::PortAccess& a : B().Io().Trace()) {
        if (a.write && a.port >= 0xFFC0 && a.port <= 0xFFCA) {
            writes.push_back({a.port, a.value});
        }
    }
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {0xFFCA, 0x0004}, {0xFFC0, 0x0010}, {0xFFC2, 0x0002}, {0xFFC4, kPort},
        {0xFFC6, 0x0000}, {0xFFC8, 16},     {0xFFCA, 0x1786}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(dma_->Source(0), 0x20010u);
}

TEST_F(DmaLayerTest, GetStatePausesAndResumesARunningChannelWhereItWas) {
    DMA_DESC state{};
    Fw([&] {
        FARPTR block = CPU_FarAlloc(0x1000);
        uint8_t* bytes = CPU_FarBytes(block, 0x1000);
        for (int i = 0; i < 0x1000; ++i) {
            bytes[i] = static_cast<uint8_t>(i * 7);
        }
        DMA_DESC d = Feed(FP_Make(0x1FFF, 0x0020), 1000);
        DMA_Start(0, &d);
        port_->Room(100000);
        B().Advance(100 * kMicrosecond);
        DMA_GetState(0, &state);
        B().Advance(1000 * kMicrosecond);
    });
    EXPECT_NE(state.control & DMA_START, 0) << "it was running";
    EXPECT_LT(state.count, 1000);
    EXPECT_GT(state.count, 0);
    const uint16_t done = static_cast<uint16_t>(1000 - state.count);
    EXPECT_EQ(state.source, FP_Make(0x2000, static_cast<uint16_t>(0x0010 + done)));
    EXPECT_EQ(state.destination, kPort);
    // It ran on to the end: every byte once, in order.
    ASSERT_EQ(port_->writes.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(port_->writes[i], static_cast<uint8_t>((i + 0x10) * 7)) << i;
    }
    EXPECT_FALSE(dma_->Running(0));
}

TEST_F(DmaLayerTest, StoppedChannelStaysStoppedAndUnchanged) {
    Fw([&] {
        FARPTR block = CPU_FarAlloc(0x100);
        DMA_DESC d = Feed(block, 50);
        DMA_Start(0, &d);
        port_->Room(10);
        B().Advance(100 * kMicrosecond);
        DMA_Stop(0);
        const uint16_t count = dma_->Count(0);
        const uint32_t src = dma_->Source(0);
        EXPECT_EQ(count, 40);
        port_->Room(100000);
        DMA_Stop(0); // again: nothing changes
        DMA_DESC s{};
        DMA_GetState(0, &s);
        B().Advance(100 * kMicrosecond);
        EXPECT_EQ(s.control & DMA_START, 0);
        EXPECT_EQ(s.control, 0x1780);
        EXPECT_EQ(dma_->Count(0), count);
        EXPECT_EQ(dma_->Source(0), src);
        EXPECT_FALSE(dma_->Running(0));
    });
    EXPECT_EQ(port_->writes.size(), 10u);
}

// The transfer's last byte may go while DMA_GetState holds the channel: found finished after
// the stop, it is reported as not running and left stopped, never resumed at count 0 (which
// is 65536 more transfers). The request rises at every phase of the state's reads, from 1 us
// after the call to 1 us before it.
TEST_F(DmaLayerTest, GetStateNeverResumesATransferThatEndedUnderIt) {
    int ranAway = 0, runningAtZero = 0;
    for (int phase = 0; phase < 40; ++phase) {
        port_->writes.clear();
        bool running = false;
        Fw([&] {
            FARPTR block = CPU_FarAlloc(0x10);
            DMA_DESC d = Feed(block, 2);
            DMA_Start(0, &d);
            B().Events().At(B().Now() + kMicrosecond, "request", [&] { port_->Room(100000); });
            B().Advance(phase * 50 * board::kNanosecond);
            DMA_DESC s{};
            DMA_GetState(0, &s);
            running = (s.control & DMA_START) != 0;
            if (running && s.count == 0) {
                ++runningAtZero;
            }
            B().Advance(200 * kMicrosecond);
            CPU_FarFree(block);
            port_->Room(0);
        });
        if (port_->writes.size() != 2u) {
            ++ranAway;
        }
        EXPECT_FALSE(dma_->Running(0)) << phase;
    }
    EXPECT_EQ(ranAway, 0);
    EXPECT_EQ(runningAtZero, 0);
}

TEST_F(DmaLayerTest, DisconnectedRequestPinPausesTheFeed) {
    Fw([&] {
        FARPTR block = CPU_FarAlloc(0x100);
        DMA_DESC d = Feed(block, 200);
        DMA_Start(0, &d);
        DMA_EnableRequest(0, false);
        port_->Room(100000);
        B().Advance(100 * kMicrosecond);
        EXPECT_TRUE(port_->writes.empty());
        EXPECT_EQ(pio_->KindOf(12), Pio::Kind::kInputPull);
        DMA_EnableRequest(0, true);
        EXPECT_TRUE(pio_->IsFunction(12));
        B().Advance(100 * kMicrosecond);
    });
    EXPECT_EQ(port_->writes.size(), 200u);
}

TEST_F(DmaLayerTest, WaitStatesAreClampedAndKeepTheOtherBits) {
    struct Case {
        int n;
        uint16_t bits;
    };
    const Case cases[] = {{-1, 0x0}, {0, 0x0}, {3, 0x3},  {4, 0x8},  {5, 0x8},
                          {7, 0x9},  {8, 0xA}, {10, 0xB}, {15, 0xB}, {20, 0xB}};
    for (const Case& c : cases) {
        Fw([&] {
            CPU_OutWord(0xFFA4, 0xA5F4 | 0x000B);
            PCS_SetWaitStates(c.n);
            EXPECT_EQ(CPU_InWord(0xFFA4), 0xA5F4 | c.bits) << c.n;
        });
    }
}

TEST_F(DmaLayerTest, MaskedWritesChangeOnlyTheMaskedPins) {
    Fw([&] {
        // All pins outputs, so that each pin's level is its latch.
        PIO_SetMode(0xFFFFFFFFu, 0xFFFFFFFFu);
        PIO_SetDirection(0xFFFFFFFFu, 0);
        PIO_SetData(0xFFFFFFFFu, 0x12345678u);
        PIO_SetData(0, 0xFFFFFFFFu);
        EXPECT_EQ(pio_->Latch(), 0x12345678u);
        PIO_SetData(0x00010000u, 0xFFFFFFFFu);
        EXPECT_EQ(pio_->Latch(), 0x12355678u);
        EXPECT_EQ(pio_->Levels(), 0x12355678u);
        PIO_SetMode(0, 0);
        PIO_SetDirection(0x00010000u, 0xFFFFFFFFu);
        EXPECT_EQ(pio_->Mode(), 0xFFFFFFFFu);
        EXPECT_EQ(pio_->Direction(), 0x00010000u);
    });
}

TEST_F(DmaLayerTest, BlockMovesAndDelay) {
    Fw([&] {
        FARPTR block = CPU_FarAlloc(16);
        IO_InBytes(kPort, block, 3);
        IO_InWords(kPort, FP_Make(FP_Seg(block), 4), 2);
        const uint8_t* bytes = CPU_FarBytes(block, 8);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
                  (std::vector<uint8_t>{1, 2, 3, 0, 0x04, 0x11, 0x05, 0x11}));
        IO_OutBytes(kPort, block, 2);
        IO_OutWords(kPort, FP_Make(FP_Seg(block), 4), 2);
        const Time t = B().Now();
        IO_Delay(500);
        EXPECT_EQ(B().Now() - t, 500 * board::Board::kSpinIteration);
    });
    EXPECT_EQ(port_->writes, (std::vector<uint16_t>{1, 2, 0x1104, 0x1105}));
}

TEST_F(DmaLayerTest, MapDiagnosticPrintsTheBoardWiring) {
    Fw([] { PIO_MapDiagnostic(); });
    std::string expected;
    for (const board::ApiPin& p : board::kApiPins) {
        char line[64];
        const int bit = p.pioBit < 0 ? 32 : p.pioBit;
        const unsigned long mask = p.pioBit < 0 ? 0ul : 1ul << p.pioBit;
        std::snprintf(line, sizeof line, "%d -> %d, 0x%08lxL\n", p.apiPin, bit, mask);
        expected += line;
    }
    EXPECT_EQ(B().Con().Text(board::Console::kOut), expected);
    EXPECT_NE(expected.find("1 -> 12, 0x00001000L\n"), std::string::npos);
}
