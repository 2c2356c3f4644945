// The VS1001 driver on the board's decoder: the control port clocked on the PIO pins, the
// settings' register values, the reset and its failure, SDI transfers by DMA channel 0 and the
// waits that give up on a decoder that takes no data.
#include "AudioBoardTest.h"

#include "src/lib/audio/vs1001.h"
#include "src/platform/dma.h"
#include "src/platform/services.h"

namespace {

using board::kMillisecond;
using board::kSecond;
using board::Vs1001;

class VsDriverTest : public AudioBoardTest {
protected:
    void Init() {
        Fw([] { VS_Init(12288000); });
    }
    void TearDown() override {
        Fw([] { VS_StopSending(); });
        AudioBoardTest::TearDown();
    }
};

void Idle() {}

TEST_F(VsDriverTest, InitConfiguresThePinsInstallsItsHandlerAndResets) {
    Fw([] { CPU_SetVector(0x0A, Idle); });
    Init();
    EXPECT_EQ(Out(), "Initializing VS1001...\n");
    // The bus, chip select 1, then the pin modes in the order the driver gives them.
    std::vector<std::pair<uint16_t, uint16_t>> hal; // AX, DX
    for (const board::ServiceCall& c : B().ServiceCalls()) {
        if (c.number == 0xA2) {
            hal.push_back({c.in.ax, c.in.dx});
        }
    }
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {0x8001, 0x00FF},   {0x8300, 0x0002},   {0x8204, 1u << 10},
        {0x8205, 1u << 11}, {0x8205, 1u << 12}, {0x8202, 1u << 9}};
    EXPECT_EQ(hal, expected);
    EXPECT_NE(B().Vector(0x0A), &Idle);
    // Reset done, clock doubled from 12.288 MHz, full volume, bass off, two zero bytes sent.
    EXPECT_EQ(Reg(Vs1001::kMode), 0x0000);
    EXPECT_EQ(Reg(Vs1001::kClockf), 0x9800);
    EXPECT_EQ(Reg(Vs1001::kVol), 0x0000);
    EXPECT_EQ(Sdi(), (std::vector<uint8_t>{0, 0}));
    EXPECT_TRUE(pio_->IsFunction(board::pio::kDrq0)) << "the request line ends enabled";
    EXPECT_FALSE(dma_->Running(0));
    // Closed: the channel stopped, the handler given back; a second close leaves the vector.
    Fw([] { VS_Close(); });
    EXPECT_EQ(B().Vector(0x0A), &Idle);
    Fw([] {
        CPU_SetVector(0x0A, board::Board::DefaultHandler);
        VS_Close();
    });
    EXPECT_EQ(B().Vector(0x0A), &board::Board::DefaultHandler);
    EXPECT_EQ(Count(Out(), "VS1001 closed.\n"), 2u);
}

TEST_F(VsDriverTest, SettingsWriteTheirRegisters) {
    Init();
    struct Case {
        void (*set)();
        uint8_t reg;
        uint16_t value;
    };
    const Case cases[] = {
        {[] { VS_SetVolume(255, 255); }, Vs1001::kVol, 0x0000},
        {[] { VS_SetVolume(0, 0); }, Vs1001::kVol, 0xFFFF},
        {[] { VS_SetVolume(200, 100); }, Vs1001::kVol, 0x379B},
        {[] { VS_SetClock(12288000); }, Vs1001::kClockf, 0x9800},
        {[] { VS_SetClock(24576000); }, Vs1001::kClockf, 0x3000},
        {[] { VS_SetClock(18432000); }, Vs1001::kClockf, 0x2400},
        {[] { VS_SetClock(18431999); }, Vs1001::kClockf, 0xA3FF},
    };
    for (const Case& c : cases) {
        Fw(c.set);
        EXPECT_EQ(Reg(c.reg), c.value) << int(c.reg);
    }
    // The bass enhancer is bit 7 alone: the other bits read back are written back.
    uint16_t on = 0, off = 0;
    Fw([&] {
        VS_WriteSci(VS_MODE, 0x0A20);
        VS_SetBass(true);
        on = VS_ReadSci(VS_MODE);
        VS_SetBass(false);
        off = VS_ReadSci(VS_MODE);
    });
    EXPECT_EQ(on, 0x0AA0);
    EXPECT_EQ(off, 0x0A20);
}

TEST_F(VsDriverTest, ControlAccessesLeaveTheRequestLineEnabled) {
    Init();
    Fw([] {
        DMA_EnableRequest(0, false);
        VS_ReadSci(VS_STATUS);
    });
    EXPECT_TRUE(pio_->IsFunction(board::pio::kDrq0));
    Fw([] {
        DMA_EnableRequest(0, false);
        VS_WriteSci(VS_A1ADDR, 0x1234);
    });
    EXPECT_TRUE(pio_->IsFunction(board::pio::kDrq0));
    EXPECT_EQ(Reg(Vs1001::kAiaddr), 0x1234);
    // Each transaction is whole: instruction, address and 16 data bits.
    const Vs1001::Transaction& last = vs_->Transactions().back();
    EXPECT_EQ(last.instruction, Vs1001::kWrite);
    EXPECT_EQ(last.address, Vs1001::kAiaddr);
    EXPECT_EQ(last.outcome, Vs1001::Transaction::Outcome::kWritten);
}

// The header of the frame being decoded: HDAT1 in the upper half.
TEST_F(VsDriverTest, HeaderOfTheFramePlaying) {
    Init();
    const std::vector<uint8_t> clip = Clip("vbr.mp3"); // frames begin FF FB 90 64
    uint32_t before = 1, during = 0;
    Fw([&] {
        VS_GetHeader(&before);
        FARPTR block = Block(clip);
        ASSERT_EQ(VS_SendBlock(block, 2000), 0);
        VS_GetHeader(&during);
    });
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(during, 0xFFFB9064u);
}

TEST_F(VsDriverTest, SendZerosGoesInBlocksOf256EachWaitedFor) {
    Init();
    B().Io().ClearTrace();
    Fw([] {
        VS_SendZeros(600);
        VS_SendZeros(0);
    });
    EXPECT_EQ(ChunkCounts(), (std::vector<uint16_t>{256, 256, 88}));
    EXPECT_EQ(Sdi(), std::vector<uint8_t>(600, 0));
    EXPECT_FALSE(dma_->Running(0));
}

// A low-rate stream makes a long wait that is no stall: the decoder frees room with every
// frame, so the wait goes on as long as the block needs.
TEST_F(VsDriverTest, ASlowDecoderIsWaitedForAsLongAsItTakesData) {
    Init();
    std::vector<uint8_t> clip = Clip("mpeg25_8k.mp3"); // 2000 bytes a second
    const std::vector<uint8_t> one = clip;
    for (int i = 0; i < 3; ++i) {
        clip.insert(clip.end(), one.begin(), one.end());
    }
    int result = -2;
    const board::Time start = B().Now();
    Fw([&] { result = VS_SendBlock(Block(clip), static_cast<uint16_t>(clip.size())); });
    EXPECT_EQ(result, 0);
    EXPECT_GT(B().Now() - start, 2 * kSecond);
    EXPECT_EQ(Out().find("takes no data"), std::string::npos) << Out();
    EXPECT_EQ(Sdi().size(), 2 + clip.size());
}

// A chip that stops requesting data: every wait returns after the stall limit, channel 0
// stopped; the console says so once until a transfer ends again.
TEST_F(VsDriverTest, AStalledDecoderEndsTheWaitAndIsReportedOnce) {
    Init();
    vs_->StallFrom(B().Now());
    std::vector<int> results;
    const board::Time start = B().Now();
    Fw([&] {
        FARPTR block = Block(std::vector<uint8_t>(4000, 0));
        results.push_back(VS_SendBlock(block, 3000)); // the FIFO's room, then nothing
        results.push_back(VS_SendBlock(block, 100));
        VS_Reset(); // its two zero bytes wait too
    });
    EXPECT_EQ(results, (std::vector<int>{-1, -1}));
    EXPECT_FALSE(dma_->Running(0));
    // Three waits (two blocks, the reset's zeros), each given up after the limit.
    EXPECT_GE(B().Now() - start, 3 * VS_STALL_MS * kMillisecond);
    EXPECT_LT(B().Now() - start, 3 * (VS_STALL_MS + 100) * kMillisecond);
    EXPECT_EQ(Count(Out(), "VS1001 takes no data"), 1u) << Out();
    EXPECT_NE(Out().find("VS1001 takes no data: transfer stopped after 500 ms, 3000 bytes not "
                         "sent.\n"),
              std::string::npos)
        << Out();
}

TEST_F(VsDriverTest, FailedResetIsReportedAndTheSettingsRestoredAllTheSame) {
    Init();
    Fw([] {
        VS_SetVolume(200, 100);
        VS_SetBass(true);
    });
    EXPECT_EQ(Out().find("OMFG"), std::string::npos) << "a good reset prints nothing";
    vs_->FailResetsFrom(B().Now());
    const size_t before = vs_->Transactions().size();
    const board::Time start = B().Now();
    Fw([] { VS_Reset(); });
    EXPECT_NE(Out().find("OMFG: VS1001 Software reset failed.\n"), std::string::npos) << Out();
    // Clock, volume and bass written again after the read-back of MODE, in this order.
    std::vector<std::pair<uint8_t, uint16_t>> writes;
    for (size_t i = before; i < vs_->Transactions().size(); ++i) {
        const Vs1001::Transaction& t = vs_->Transactions()[i];
        if (t.outcome == Vs1001::Transaction::Outcome::kWritten) {
            writes.push_back({t.address, t.value});
        }
    }
    const std::vector<std::pair<uint8_t, uint16_t>> expected = {{Vs1001::kMode, 0x0004},
                                                                {Vs1001::kClockf, 0x9800},
                                                                {Vs1001::kVol, 0x379B},
                                                                {Vs1001::kMode, 0x0084}};
    EXPECT_EQ(writes, expected);
    // The chip in reset takes no data: the two zero bytes are given up on, and it returns.
    EXPECT_NE(Out().find("VS1001 takes no data"), std::string::npos);
    EXPECT_LT(B().Now() - start, kSecond);
}

TEST_F(VsDriverTest, Diagnostics) {
    Init();
    bool sineSeen = false;
    Fw([&] {
        VS_TestSci();
        VS_DumpRegisters();
        B().Events().At(B().Now() + 50 * kMillisecond, "look",
                        [&] { sineSeen = sineSeen || vs_->SineActive(); });
        VS_TestSdi();
    });
    const std::string out = Out();
    EXPECT_NE(out.find("Testing SCI interface......................... ok.\n"), std::string::npos)
        << out;
    EXPECT_EQ(Reg(Vs1001::kVol), 0x0000) << "the levels end at full";
    EXPECT_NE(out.find("VS1001 SCI registers ---\n  MODE    = 0000\n  STATUS  = 0000\n"
                       "  CLOCKF  = 9800\n  DECTIME = 0000\n  AUDATA  = 0000\n"
                       "  HDAT0   = 0000\n  HDAT1   = 0000\n  A1ADDR  = 0000\n"
                       "  VOL     = 0000\n  A1CTRL0 = 0000\n  A1CTRL1 = 0000\n"
                       "  A1CTRL2 = 0000\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Testing SDI interface......................... ok.\n"), std::string::npos);
    EXPECT_TRUE(sineSeen);
    EXPECT_FALSE(vs_->SineActive());
    EXPECT_EQ(Sdi().size(), 2u + 25 * 16);
}

} // namespace
