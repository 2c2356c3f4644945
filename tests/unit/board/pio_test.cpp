// The PIO block, the chip selects and the hardware-API pin services at register level.
#include "support/BoardTest.h"
#include "support/ServiceCalls.h"
#include "support/TempFolder.h"

#include "board/devices/LcdModule.h"
#include "board/peripherals/ChipSelects.h"
#include "board/peripherals/Pio.h"
#include "board/services/Timer0.h"

#include <cstdio>
#include <string>
#include <vector>

using board::ChipSelects;
using board::Pio;
using board::Time;

namespace {

// A device on the external bus that remembers what it was sent.
class Latch : public board::PortDevice {
public:
    uint16_t ReadPort(uint16_t, bool) override { return value; }
    void WritePort(uint16_t, uint16_t v, bool) override { value = v; }
    uint16_t value = 0x5A;
};

} // namespace

class PioTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        pio_ = B().Find<Pio>(board::kPioName);
        cs_ = B().Find<ChipSelects>(board::kChipSelectsName);
        ASSERT_TRUE(pio_ && cs_);
    }
    CPU_REGS Hal(uint8_t ah, uint8_t al, uint16_t dx) { return CallWith(B(), 0xA2, ah, al, dx); }
    Pio* pio_ = nullptr;
    ChipSelects* cs_ = nullptr;
};

TEST_F(PioTest, PinLevelFollowsModeDirectionDriversAndPulls) {
    // Pins 0..3 of the low half: output, input with pull, input without pull, function.
    B().OutWord(Pio::kMode0, 0x0005);
    B().OutWord(Pio::kDirection0, 0x0006);
    B().OutWord(Pio::kData0, 0x0001);
    EXPECT_EQ(B().InWord(Pio::kData0) & 0xF, 0xF); // latch 1, pull-up, floating high, function
    pio_->SetPull(1, Pio::Pull::kDown);
    pio_->SetFunctionLevel(3, false);
    EXPECT_EQ(B().InWord(Pio::kData0) & 0xF, 0x5);
    // Devices drive inputs and function pins, not outputs.
    for (int bit : {0, 1, 2, 3}) {
        pio_->Drive(bit, bit == 0 ? false : bit != 2);
    }
    EXPECT_EQ(B().InWord(Pio::kData0) & 0xF, 0xB);
    // The high register holds pins 16..31; a byte write reaches only its half.
    B().OutWord(Pio::kMode1, 0xFFFF);
    B().OutWord(Pio::kData1, 0x0000);
    B().OutByte(Pio::kData1 + 1, 0x80);
    EXPECT_EQ(pio_->Latch(), 0x80000001u);
    EXPECT_TRUE(pio_->Level(31));
}

TEST_F(PioTest, WatchersSeeLevelAndKindChangesAtTheTimeOfTheWrite) {
    TempFolder folder;
    std::FILE* file = std::fopen((folder / "pins.vcd").string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    pio_->StartVcd(file);
    std::vector<std::pair<Time, bool>> seen;
    pio_->Watch(20, [&](int bit) { seen.push_back({B().Now(), pio_->Level(bit)}); });
    B().Advance(1000);
    B().OutWord(Pio::kData1, 0x0010); // latch only: pin 20 still in its function
    EXPECT_TRUE(seen.empty());
    B().OutWord(Pio::kMode1, 0x0010); // now an output, high
    const Time t = B().Now();
    B().OutWord(Pio::kData1, 0x0000);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::make_pair(t, false));
    ASSERT_FALSE(pio_->Edges().empty());
    EXPECT_EQ(pio_->Edges().back().bit, 20);
    EXPECT_EQ(pio_->Edges().back().time, t);
    // The same changes streamed as a waveform: pin 20 ('!' + 20 = '5') high from the start, low
    // at t.
    pio_->EndVcd(t + 100);
    B().OutWord(Pio::kData1, 0x0010); // after the end: not in the file
    ASSERT_EQ(std::fclose(file), 0);
    const std::string vcd = folder.Read("pins.vcd");
    EXPECT_NE(vcd.find("$var wire 1 5 pio20_api10 $end"), std::string::npos);
    EXPECT_NE(vcd.find("$dumpvars\n"), std::string::npos);
    EXPECT_NE(vcd.find("\n15\n"), std::string::npos);
    char tail[64];
    std::snprintf(tail, sizeof tail, "#%lld\n05\n#%lld\n", static_cast<long long>(t),
                  static_cast<long long>(t + 100));
    EXPECT_NE(vcd.find(tail), std::string::npos);
}

// A level a pin holds for no virtual time (a request pulse, DREQ raised and dropped by one DMA
// run) is drawn kVcdPulse wide in the waveform, or up to the pin's next change when that comes
// sooner; the timestamps stay in order and the pins' own edges are those of the board.
TEST_F(PioTest, PulsesOfNoWidthAreDrawnWideEnoughToSee) {
    TempFolder folder;
    std::FILE* file = std::fopen((folder / "pins.vcd").string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    pio_->Drive(14, false);
    pio_->StartVcd(file);
    B().Advance(1000);
    const size_t before = pio_->Edges().size();
    const Time t = B().Now();
    pio_->Pulse(13);       // '!' + 13 = '.'
    pio_->Drive(14, true); // '/': high and low at t, then high again 100 ns later
    pio_->Drive(14, false);
    B().Advance(100);
    pio_->Drive(14, true);
    B().Advance(5000);
    pio_->Drive(14, false);
    const size_t edges = pio_->Edges().size() - before;
    pio_->EndVcd(B().Now());
    ASSERT_EQ(std::fclose(file), 0);
    const std::string vcd = folder.Read("pins.vcd");
    const std::string body = vcd.substr(vcd.find("$end\n", vcd.find("$dumpvars")) + 5);
    auto at = [](Time when) { return "#" + std::to_string(when) + "\n"; };
    const std::string want = at(t) + "1.\n1/\n" + at(t + 100) + "0/\n" + at(t + 1000) + "0.\n" +
                             at(t + 1100) + "1/\n" + at(t + 5100) + "0/\n";
    EXPECT_EQ(body, want);
    EXPECT_EQ(edges, 6u) << "the board's edges are not moved";
}

TEST_F(PioTest, PinModeServiceSetsTheWiredPioBits) {
    struct Case {
        uint8_t mode;
        bool modeBit, dirBit, level;
    };
    const Case cases[] = {{1, true, true, true},
                          {2, false, true, true},
                          {3, false, true, false},
                          {4, true, false, true},
                          {5, true, false, false}};
    for (const Case& c : cases) {
        Hal(0x82, c.mode, 1u << 10); // API pin 10: decoder xCS, PIO 20
        EXPECT_EQ(((pio_->Mode() >> 20) & 1) != 0, c.modeBit) << "mode " << int(c.mode);
        EXPECT_EQ(((pio_->Direction() >> 20) & 1) != 0, c.dirBit) << "mode " << int(c.mode);
        EXPECT_EQ(pio_->Level(20), c.level) << "mode " << int(c.mode);
    }
    EXPECT_EQ(pio_->Mode() & ~(1u << 20), 0u) << "no other pin moved";
    // Pins not brought out on this board: carry set, the wired ones still configured.
    CPU_REGS r = Hal(0x82, 5, (1u << 4) | (1u << 11));
    EXPECT_EQ(r.flags & CPU_FLAG_CF, CPU_FLAG_CF);
    EXPECT_FALSE(pio_->IsFunction(27));
}

TEST_F(PioTest, BacklightPinLeavesTimerFunctionWithItsPinMode) {
    auto* timer0 = B().Find<board::Timer0>(board::kTimer0Name);
    ASSERT_NE(timer0, nullptr);
    Hal(0x82, 3, 1u << 13);
    EXPECT_FALSE(timer0->PinFunction());
}

TEST_F(PioTest, GatedDeviceAnswersOnlyWithBusChipSelectAndPinFunction) {
    AllowFaults();
    Latch dev;
    cs_->Map(0x580, 0x583, &dev, "test device", 5);
    B().OutByte(0x580, 0x11);
    ASSERT_EQ(B().Faults().size(), 1u);
    EXPECT_EQ(dev.value, 0x5A);

    Hal(0x80, 1, 0x00FF);
    B().OutByte(0x580, 0x22);
    EXPECT_EQ(B().Faults().size(), 2u) << "bus on, chip select 5 still off";
    Hal(0x83, 0, 1u << 5);
    B().OutByte(0x580, 0x33);
    EXPECT_EQ(B().Faults().size(), 2u);
    EXPECT_EQ(dev.value, 0x33);

    // API pin 3 (PIO 3) as an input takes PCS5 away; enabling the line gives it back.
    Hal(0x82, 2, 1u << 3);
    B().InByte(0x580);
    EXPECT_EQ(B().Faults().size(), 3u);
    Hal(0x83, 0, 1u << 5);
    EXPECT_EQ(B().InByte(0x580), 0x33);
    EXPECT_EQ(B().Faults().size(), 3u);
    // The bus switched off takes every chip select away.
    Hal(0x80, 0, 0x00FF);
    B().OutByte(0x580, 0x44);
    EXPECT_EQ(B().Faults().size(), 4u);
    EXPECT_EQ(dev.value, 0x33);
}

TEST_F(PioTest, PeripheralWaitStatesCostTimeOnChipSelectPortsOnly) {
    Latch dev;
    cs_->Map(0x130, 0x130, &dev, "test device", 1);
    Hal(0x80, 1, 0x00FF);
    Hal(0x83, 0, 1u << 1);
    struct Case {
        uint16_t bits;
        int waits;
    };
    for (Case c : {Case{0x0, 0}, Case{0x3, 3}, Case{0x8, 5}, Case{0x9, 7}, Case{0xA, 9},
                   Case{0xB, 15}, Case{0xFFF4, 0}}) {
        B().OutWord(ChipSelects::kPeripheralPort, c.bits);
        Time t = B().Now();
        B().OutByte(0x130, 1);
        EXPECT_EQ(B().Now() - t, board::Board::kPortCycle + c.waits * 50) << c.bits;
        t = B().Now();
        B().InWord(0xFF74); // the peripheral block has none
        EXPECT_EQ(B().Now() - t, board::Board::kPortCycle);
    }
}

// Chip selects 4 to 6 take their wait states from MPCS, not PACS: the LCD's lines 5 and 6.
TEST_F(PioTest, LcdChipSelectsTakeTheirWaitStatesFromMpcs) {
    Hal(0x80, 1, 0x00FF);
    Hal(0x83, 0, 1u << 5);
    struct Case {
        uint16_t pacs, mpcs;
        int waits;
    };
    for (Case c : {Case{0x3, 0x0, 0}, Case{0x0, 0x2, 2}, Case{0xB, 0x81BB, 3}}) {
        B().OutWord(ChipSelects::kPacs, c.pacs);
        B().OutWord(ChipSelects::kMpcs, c.mpcs);
        const Time t = B().Now();
        B().InByte(0x500); // the right LCD controller's status
        EXPECT_EQ(B().Now() - t, board::Board::kPortCycle + c.waits * 50) << c.mpcs;
    }
}
