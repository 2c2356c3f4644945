// The platform check on the board: every refusal, in order, and the values that pass.
#include "support/BoardTest.h"
#include "support/ChipIni.h"
#include "support/ServiceCalls.h"
#include "support/TempFolder.h"

#include "src/platform/checkbios.h"

#include <string>

namespace {

const char* const kGoodChipIni = kSuitableChipIni;

const char kWrongChip[] = "This program only runs on an Beck IPC@Chip SC12.\n";
const char kNoFeatures[] = "Your BIOS lacks some features that this program needs.\n"
                           "Please use one of the medium (or better) BIOS versions.\n";
const char kDmaInUse[] = "This program makes extensive use of the DMA channels but\n"
                         "they're currently in use by the BIOS. Please add the following\n"
                         "lines to your chip.ini, and reboot your chip:\n"
                         "  [SERIAL]\n"
                         "  COM_DMA=DISABLE\n"
                         "  EXT_DMA=DISABLE\n";
const char kSerialConsole[] = "This PCB layout is not compatible with console in/output on\n"
                              "the serial ports. Read the checkbios source for additional\n"
                              "comments. Please add the following lines to your chip.ini, and\n"
                              "reboot your chip:\n"
                              "  [STDIO]\n"
                              "  STDIN=TELNET\n"
                              "  STDOUT=TELNET\n";

std::string OldBios(const char* have, const char* need) {
    return std::string("You're using an outdated BIOS (") + have +
           ").\nPlease update your BIOS to at least v" + need + ".\n";
}
std::string OldLoader(const char* have) {
    return std::string("You're using an outdated Bootstrap loader (") + have +
           ").\nPlease update your Bootstrap to at least v2.08.\n";
}

} // namespace

class CheckBiosTest : public BoardTest {
protected:
    void SetUp() override { config_.drives['A'] = folder_.Path(); }

    // Runs the check on a board built from config_ with this CHIP.INI (none when null).
    bool Check(const char* chipIni, uint16_t minimum = 0x0101) {
        if (chipIni != nullptr) {
            folder_.Write("CHIP.INI", chipIni);
        }
        Build(config_);
        bool ok = false;
        Fw([&] { ok = CheckPlatform(minimum); });
        return ok;
    }
    std::string Out() const { return board_->Con().Text(board::Console::kOut); }

    TempFolder folder_;
    board::BoardConfig config_;
};

TEST_F(CheckBiosTest, SuitablePlatformPassesSilentlyAndChangesNothing) {
    EXPECT_TRUE(Check(kGoodChipIni));
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(B().Ram().HeapInUse(), 0u);
    // Every check ran, in order.
    std::vector<std::pair<int, int>> order;
    for (const board::ServiceCall& c : B().ServiceCalls()) {
        order.push_back({c.number, c.number == 0x11 ? -1 : CPU_HighByte(c.in.ax)});
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0x11, -1},
                                                       {0xA0, 0x13},
                                                       {0xA0, 0x12},
                                                       {0xA0, 0x16},
                                                       {0xA0, 0x24},
                                                       {0xA0, 0x24},
                                                       {0xA0, 0x24},
                                                       {0xA0, 0x24}}));
}

TEST_F(CheckBiosTest, WrongChipStopsBeforeAnyVersionIsRead) {
    config_.chipId = 0x013D;
    config_.biosVersion = 0x0001; // would fail too
    EXPECT_FALSE(Check(nullptr));
    EXPECT_EQ(Out(), kWrongChip);
    ASSERT_EQ(B().ServiceCalls().size(), 1u);
    EXPECT_EQ(B().ServiceCalls()[0].number, 0x11);
}

TEST_F(CheckBiosTest, VersionsCompareUnsignedAndPrintWithTwoDigitMinor) {
    struct Case {
        uint16_t bios, loader, minimum;
        std::string message; // empty: passes
    } cases[] = {
        {0x0101, 0x0208, 0x0101, ""}, // both equal to their minimum
        {0x0100, 0x0208, 0x0101, OldBios("1.00", "1.01")},
        {0x0110, 0x0208, 0x0201, OldBios("1.16", "2.01")},
        {0x00FF, 0x0208, 0x0100, OldBios("0.255", "1.00")},
        {0x8000, 0x0208, 0x0101, ""}, // unsigned: not below
        {0x8000, 0x0208, 0xFFFF, OldBios("128.00", "255.255")},
        {0x0101, 0x0207, 0x0101, OldLoader("2.07")},
        {0x0101, 0x0108, 0x0101, OldLoader("1.08")},
        {0x0101, 0x8000, 0x0101, ""},
        {0x0100, 0x0100, 0x0101, OldBios("1.00", "1.01")}, // the BIOS comes first
    };
    for (const Case& c : cases) {
        config_.biosVersion = c.bios;
        config_.loaderVersion = c.loader;
        bool ok = Check(kGoodChipIni, c.minimum);
        SCOPED_TRACE(testing::Message() << std::hex << "bios " << c.bios << " loader " << c.loader
                                        << " minimum " << c.minimum);
        EXPECT_EQ(ok, c.message.empty());
        EXPECT_EQ(Out(), c.message);
    }
}

TEST_F(CheckBiosTest, FeatureBits) {
    struct Case {
        uint16_t ax, bx, dx;
        bool passes;
    } cases[] = {
        {0x0001, 0x0000, 0x0027, true},                                   // exactly the needed bits
        {0xFFFF, 0xFFFF, 0xFFFF, true},  {0x0001, 0x0000, 0x0026, false}, // DX bit 0
        {0x0001, 0x0000, 0x0025, false},                                  // DX bit 1
        {0x0001, 0x0000, 0x0023, false},                                  // DX bit 2
        {0x0001, 0x0000, 0x0007, false},                                  // DX bit 5
        {0xFFFE, 0xFFFF, 0xFFFF, false},                                  // AX bit 0
        {0x0027, 0x0027, 0x0001, false},                                  // the words swapped
    };
    for (const Case& c : cases) {
        config_.featuresAx = c.ax;
        config_.featuresBx = c.bx;
        config_.featuresDx = c.dx;
        bool ok = Check(kGoodChipIni);
        SCOPED_TRACE(testing::Message()
                     << std::hex << "ax " << c.ax << " bx " << c.bx << " dx " << c.dx);
        EXPECT_EQ(ok, c.passes);
        EXPECT_EQ(Out(), c.passes ? "" : kNoFeatures);
        if (!c.passes) {
            EXPECT_TRUE(CallsTo(B(), 0xA0, 0x24).empty()) << "chip.ini read after a refusal";
        }
    }
}

TEST_F(CheckBiosTest, ChipIniEntries) {
    struct Case {
        const char* name;
        std::string chipIni;
        std::string message; // empty: passes
    } cases[] = {
        {"lower case with blanks",
         "[SERIAL]\nCOM_DMA=DISABLE\nEXT_DMA=   disable   \n[STDIO]\nSTDIN= Telnet\n"
         "STDOUT=telnet \n",
         ""},
        {"EXT_DMA missing", "[SERIAL]\nCOM_DMA=DISABLE\n[STDIO]\nSTDIN=TELNET\nSTDOUT=TELNET\n",
         kDmaInUse},
        {"COM_DMA enabled",
         "[SERIAL]\nCOM_DMA=ENABLE\nEXT_DMA=DISABLE\n[STDIO]\nSTDIN=TELNET\nSTDOUT=TELNET\n",
         kDmaInUse},
        {"only blanks", "[SERIAL]\nCOM_DMA=    \nEXT_DMA=DISABLE\n", kDmaInUse},
        {"tab is no blank",
         "[SERIAL]\nCOM_DMA=DISABLE\t\nEXT_DMA=DISABLE\n[STDIO]\nSTDIN=TELNET\nSTDOUT=TELNET\n",
         kDmaInUse},
        {"longer word", "[SERIAL]\nCOM_DMA=DISABLED\nEXT_DMA=DISABLE\n", kDmaInUse},
        {"STDOUT on a serial port",
         "[SERIAL]\nCOM_DMA=DISABLE\nEXT_DMA=DISABLE\n[STDIO]\nSTDIN=TELNET\nSTDOUT=COM\n",
         kSerialConsole},
        {"STDIO missing", "[SERIAL]\nCOM_DMA=DISABLE\nEXT_DMA=DISABLE\n", kSerialConsole},
        {"empty chip.ini", "", kDmaInUse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = Check(c.chipIni.c_str());
        EXPECT_EQ(ok, c.message.empty());
        EXPECT_EQ(Out(), c.message);
    }
}
