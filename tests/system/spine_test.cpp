// The whole program booted on the board: banner, platform check, settings, shutdown.
#include "support/ProgramFolder.h"
#include "support/ServiceCalls.h"
#include "support/SystemRun.h"
#include "support/TempFolder.h"

#include "board/InjectedFault.h"
#include "board/services/FileSystem.h"
#include "sim/run/Runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const char kBanner[] = "\nQarvo (Version 1.09)\n"
                       "MP3 jukebox for the IPC@Chip SC12\n"
                       "VS1001 decoder, SED1520 LCD, infrared remote control\n"
                       "\n\n";
const char kClosing[] = "\nClosing application...\n";
const char kRcUp[] = "Initializing RC ...\n";
const char kRcDown[] = "RC closed.\n";

std::string OpenFailed(const std::string& path) {
    return "\"" + path + "\" konnte nicht ge\xF6" + "ffnet werden!";
}

// The start-up lines of the devices: the decoder and the stream buffer (from the audio control,
// its block's address as Out() shows it), the display with the font loaded from the program
// folder (without the font only its name shows, the reason goes to the error stream), then the
// remote control.
std::string Up(const std::string& folder, bool font = true) {
    std::string text = "Initializing VS1001...\nBUF_Init: allocated 64kb at SSSS:OOOO.\n"
                       "initializing SED1520 LCD...\nloading " +
                       folder + "fntd170.fnt... ";
    if (font) {
        auto size = std::filesystem::file_size(kBuiltFont);
        text += "224 chars, 32 offset, " + std::to_string(size - 2) + " bytes\n";
    }
    return text + kRcUp;
}
// Shutdown after the closing line: the decoder, the display, then the settings, which hold at
// least the brightness and the audio settings stored at start-up, and last the remote control.
std::string Down(const std::string& settingsPath) {
    return "VS1001 closed.\nLCD-Display closed.\nWrite " + settingsPath + "\n" + kRcDown;
}
// A console key at 1 s: it ends the learning dialog, which without RC_KEYS waits for the remote,
// or else the browser, which runs until the user switches off.
void AbortLearning(sim::RunOptions& o) {
    std::string error;
    ASSERT_TRUE(sim::ParseScript("wait 1\nkey x\n", &o.script, &error)) << error;
}

} // namespace

class SpineTest : public ::testing::Test {
protected:
    void SetUp() override { LayProgramFolder(disk_.Path()); }

    sim::RunResult Boot(const std::vector<std::string>& args = {},
                        const std::function<void(sim::RunOptions&)>& adjust = nullptr,
                        const std::function<void(board::Board&)>& onBoot = nullptr) {
        sim::RunOptions options = SystemRun::Options({{'A', disk_.Path()}});
        options.args = args;
        if (adjust) {
            adjust(options);
        }
        return run_.Run(options, {onBoot});
    }
    // The console text, the stream buffer's block address (which depends on what the heap
    // held before it) in its place as SSSS:OOOO.
    std::string Out() const {
        std::string text = run_->ConsoleOut();
        const std::string line = "allocated 64kb at ";
        const size_t at = text.find(line);
        if (at != std::string::npos && text.size() >= at + line.size() + 10 &&
            text.compare(at + line.size() + 4, 1, ":") == 0) {
            text.replace(at + line.size(), 9, "SSSS:OOOO");
        }
        return text;
    }

    TempFolder disk_;
    SystemRun run_;
};

TEST_F(SpineTest, StartsAndShutsDownKeepingTheSettingsLines) {
    // LF line ends: the write-back shows as CR LF, with the brightness the screen stored and the
    // audio settings the audio control stored (new keys go to the top of their section).
    const std::string settings = std::string("[SETTINGS]\nVOLUME=60\n") + kLearntRemote;
    disk_.Write("QARVO.INI", settings);
    sim::RunResult r = Boot({}, AbortLearning);
    EXPECT_EQ(r.stop, board::StopReason::kReturned);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(Out(), kBanner + Up("A:\\") + kClosing + Down("A:\\QARVO.INI"));
    EXPECT_EQ(run_->ConsoleText(), run_->ConsoleOut()); // nothing on the error stream
    EXPECT_EQ(disk_.Read("QARVO.INI"),
              "[SETTINGS]\r\nBASS_BOOST=0\r\nBALANCE=0\r\nBRIGHTNESS=100\r\nVOLUME=60\r\n"
              "[RC_KEYS]\r\nPLAY=0x10ff00ff\r\n");
    EXPECT_FALSE(disk_.Exists("QARVO.$$$"));
    // The BIOS hears of the start (2) and of the shutdown (3), in that order.
    std::vector<uint16_t> service11;
    for (const board::ServiceCall& c : CallsTo(run_->Board(), 0xA0, 0x11)) {
        service11.push_back(c.in.ax & 0xFF);
    }
    EXPECT_EQ(service11, (std::vector<uint16_t>{2, 3}));
}

TEST_F(SpineTest, MissingSettingsFileIsReportedAndCreatedAtShutdown) {
    // The learning dialog runs and is left by a console key: no codes are stored.
    Boot({}, AbortLearning);
    EXPECT_EQ(Out(), kBanner + OpenFailed("A:\\QARVO.INI") + Up("A:\\") + kClosing +
                         Down("A:\\QARVO.INI"));
    EXPECT_EQ(disk_.Read("QARVO.INI"),
              "[SETTINGS]\r\nVOLUME=75\r\nBASS_BOOST=0\r\nBALANCE=0\r\nBRIGHTNESS=100\r\n");
}

TEST_F(SpineTest, UnsuitablePlatformIsRefusedBeforeTheSettingsAreRead) {
    const std::string dma = "This program makes extensive use of the DMA channels but\n"
                            "they're currently in use by the BIOS. Please add the following\n"
                            "lines to your chip.ini, and reboot your chip:\n"
                            "  [SERIAL]\n"
                            "  COM_DMA=DISABLE\n"
                            "  EXT_DMA=DISABLE\n";
    struct Case {
        const char* what;
        uint16_t bios;
        std::string chipIni;
        std::string message;
    };
    const Case cases[] = {
        {"BIOS 1.00", 0x0100, kSuitableChipIni,
         "You're using an outdated BIOS (1.00).\nPlease update your BIOS to at least v1.01.\n"},
        {"chip.ini without the DMA lines", 0x0105, "[STDIO]\nSTDIN=TELNET\nSTDOUT=TELNET\n", dma},
    };
    for (const Case& c : cases) {
        disk_.Write("CHIP.INI", c.chipIni);
        sim::RunResult r = Boot({}, [&](sim::RunOptions& o) { o.board.biosVersion = c.bios; });
        EXPECT_EQ(r.stop, board::StopReason::kReturned) << c.what;
        EXPECT_EQ(r.firmwareReturn, -1) << c.what;
        EXPECT_EQ(r.exitStatus, 255) << c.what;
        // No settings file is looked for: its open-failure message would show.
        EXPECT_EQ(Out(), kBanner + c.message + kRcDown) << c.what;
    }
}

TEST_F(SpineTest, SettingsLieInTheProgramsFolderWhateverTheCurrentFolder) {
    std::filesystem::create_directories(disk_ / "BIN");
    std::filesystem::create_directories(disk_ / "MUSIC");
    disk_.Write("QARVO.INI", std::string("[SETTINGS]\n") + kLearntRemote);
    disk_.Write("MUSIC/QARVO.INI", std::string("[SETTINGS]\n") + kLearntRemote);
    auto inBin = [](sim::RunOptions& o) {
        o.programPath = "A:\\BIN\\QARVO.EXE";
        AbortLearning(o);
    };
    auto inMusic = [](board::Board& b) {
        ASSERT_EQ(b.Find<board::FileSystem>(board::kFileSystemName)->ChDir("A:\\MUSIC"), 0);
    };
    Boot({}, inBin, inMusic);
    EXPECT_EQ(Out(), kBanner + OpenFailed("A:\\BIN\\QARVO.INI") + Up("A:\\BIN\\", false) +
                         kClosing + Down("A:\\BIN\\QARVO.INI"));

    // Started by a relative path, the program's folder is below the current one.
    Boot(
        {},
        [](sim::RunOptions& o) {
            o.programPath = "BIN\\QARVO.EXE";
            AbortLearning(o);
        },
        inMusic);
    EXPECT_EQ(Out().substr(0, Out().find(kClosing)),
              kBanner + OpenFailed("A:\\MUSIC\\BIN\\QARVO.INI") + Up("A:\\MUSIC\\BIN\\", false));

    disk_.Write("BIN/QARVO.INI", std::string("[SETTINGS]\n") + kLearntRemote);
    std::filesystem::copy_file(disk_ / "fntd170.fnt", disk_ / "BIN" / "fntd170.fnt");
    Boot({}, inBin, inMusic);
    EXPECT_EQ(Out(), kBanner + Up("A:\\BIN\\") + kClosing + Down("A:\\BIN\\QARVO.INI"));
}

TEST_F(SpineTest, AnyNumberOfArgumentsEndsInAnOrderlyShutdown) {
    // One argument skips the browser; none or two run it until the console key at 1 s. Either
    // way the program starts up and shuts down in full.
    disk_.Write("QARVO.INI", std::string("[SETTINGS]\n") + kLearntRemote);
    const std::vector<std::vector<std::string>> argLists = {{"/wr"}, {"x"}, {}, {"a", "b"}};
    board::Time oneArgumentEnd = 0;
    for (const auto& args : argLists) {
        sim::RunResult r = Boot(args, args.size() == 1 ? nullptr : AbortLearning);
        EXPECT_EQ(r.exitStatus, 0) << args.size();
        EXPECT_EQ(Out(), kBanner + Up("A:\\") + kClosing + Down("A:\\QARVO.INI")) << args.size();
        // The browser takes the second until the key; a single argument skips it.
        if (args.size() == 1) {
            oneArgumentEnd = std::max(oneArgumentEnd, r.endTime);
        } else {
            EXPECT_GE(r.endTime, oneArgumentEnd + 500 * board::kMillisecond) << args.size();
        }
    }
}

// A decoder that takes no data, one whose reset fails, and no memory for the stream buffer:
// start-up and shutdown go on in full, the console says why, and the waits cost well under a
// second each.
TEST_F(SpineTest, ABrokenDecoderOrNoStreamBufferLeavesTheJukeboxUsable) {
    disk_.Write("QARVO.INI", std::string("[SETTINGS]\n") + kLearntRemote);
    struct Case {
        const char* what;
        std::string fault; // empty: none
        uint32_t ram;
        std::string says;
    };
    const Case cases[] = {
        {"stalled decoder", "decoder-stall", 512 * 1024,
         "VS1001 takes no data: transfer stopped after 500 ms, 2 bytes not sent.\n"},
        {"failed reset", "decoder-reset", 512 * 1024, "OMFG: VS1001 Software reset failed.\n"},
        {"no stream buffer", "", 8000, "BUF_Init: couldn't allocate at least 16384 bytes.\n"},
    };
    board::Time healthy = 0;
    {
        sim::RunResult r = Boot({"/wr"});
        healthy = r.endTime;
    }
    for (const Case& c : cases) {
        sim::RunResult r = Boot({"/wr"}, [&](sim::RunOptions& o) {
            o.board.ramBytes = c.ram;
            if (!c.fault.empty()) {
                std::string error;
                auto fault = board::ParseFault(c.fault, &error);
                ASSERT_TRUE(fault) << error;
                o.board.faults.push_back(*fault);
            }
        });
        EXPECT_EQ(r.exitStatus, 0) << c.what;
        EXPECT_NE(Out().find(c.says), std::string::npos) << c.what << "\n" << Out();
        EXPECT_NE(Out().find("VS1001 closed.\nLCD-Display closed.\n"), std::string::npos) << c.what;
        EXPECT_NE(Out().find(kRcDown), std::string::npos) << c.what;
        EXPECT_LT(r.endTime, healthy + board::kSecond) << c.what;
    }
}
