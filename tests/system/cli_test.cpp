// The qarvo program's command line, run as a process.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

const char kBanner[] = "\nQarvo (Version 1.09)\n"
                       "MP3 jukebox for the IPC@Chip SC12\n"
                       "VS1001 decoder, SED1520 LCD, infrared remote control\n"
                       "\n\n";
const char kChipIni[] = "[SERIAL]\nCOM_DMA=DISABLE\nEXT_DMA=DISABLE\n"
                        "[STDIO]\nSTDIN=TELNET\nSTDOUT=TELNET\n";

} // namespace

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(work_ / "A");
        work_.Write("A/CHIP.INI", kChipIni);
        std::filesystem::copy_file(QARVO_BINARY_DIR "/fntd170.fnt", work_ / "A" / "fntd170.fnt");
    }

    struct Ran {
        int status = -1;
        std::string out, err;
    };
    // Runs qarvo with the arguments (a shell word list); "A" stands for the test's drive A:.
    Ran Qarvo(const std::string& args) {
        std::string command = "'" QARVO_BINARY_DIR "/qarvo' " + args + " >'" +
                              (work_ / "out").string() + "' 2>'" + (work_ / "err").string() + "'";
        int w = std::system(command.c_str());
        Ran r;
        r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        r.out = work_.Read("out");
        r.err = work_.Read("err");
        return r;
    }
    std::string DriveA() const { return "--drive 'A=" + (work_ / "A").string() + "'"; }

    TempFolder work_;
};

TEST_F(CliTest, HelpListsTheOptions) {
    Ran r = Qarvo("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--drive", "--headless", "--until", "--script", "--console",
                               "--bios", "--loader", "--chip-id", "--features", "--ram"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
}

TEST_F(CliTest, BadCommandLinesAreErrors) {
    work_.Write("bad.script", "wait 1\nfrobnicate now\n");
    struct Case {
        std::string args;
        std::string complaint; // on the error stream
    };
    const Case cases[] = {
        {DriveA() + " --bogus", "--bogus"},
        {"--until 1", "drive A: is required"},
        {"--drive A=" + (work_ / "nowhere").string(), "is no folder"},
        {DriveA() + " --script '" + (work_ / "bad.script").string() + "'", "line 2"},
        {DriveA() + " --bios 1.05", "--bios"},
    };
    for (const Case& c : cases) {
        Ran r = Qarvo(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.complaint), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out.find("Qarvo (Version"), std::string::npos) << c.args;
    }
}

TEST_F(CliTest, ConsoleFileHoldsTheTextByteForByte) {
    const std::string log = (work_ / "console.log").string();
    Ran r = Qarvo(DriveA() + " --headless --console '" + log + "'");
    EXPECT_EQ(r.status, 0);
    // The missing settings file's message carries the single byte 0xF6.
    const std::string expected =
        std::string(kBanner) + "\"A:\\QARVO.INI\" konnte nicht ge\xF6" + "ffnet werden!" +
        "initializing SED1520 LCD...\nloading A:\\fntd170.fnt... 224 chars, 32 offset, " +
        std::to_string(std::filesystem::file_size(QARVO_BINARY_DIR "/fntd170.fnt") - 2) +
        " bytes\n" + "\nClosing application...\nLCD-Display closed.\n" + "Write A:\\QARVO.INI\n";
    EXPECT_EQ(work_.Read("console.log"), expected);
    EXPECT_EQ(r.out, expected);
}

TEST_F(CliTest, ExitStatuses) {
    EXPECT_EQ(Qarvo(DriveA() + " --headless").status, 0);
    Ran refused = Qarvo(DriveA() + " --headless --bios 0x0100");
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.out, std::string(kBanner) + "You're using an outdated BIOS (1.00).\n"
                                                  "Please update your BIOS to at least v1.01.\n");
    // Without far memory the chip.ini entries cannot be read: they count as absent.
    Ran starved = Qarvo(DriveA() + " --headless --ram 0");
    EXPECT_EQ(starved.status, 255);
    EXPECT_NE(starved.out.find("use of the DMA channels"), std::string::npos) << starved.out;
    Ran stopped = Qarvo(DriveA() + " --headless --until 0");
    EXPECT_EQ(stopped.status, 124);
    EXPECT_NE(stopped.err.find("time limit"), std::string::npos);
    // A limit beyond what the virtual clock counts is no limit: the run ends by itself.
    EXPECT_EQ(Qarvo(DriveA() + " --headless --until 1e30").status, 0);
}
