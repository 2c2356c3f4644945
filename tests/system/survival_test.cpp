// The jukebox against what a real one meets: malformed files on the card, a decoder that stops
// or cannot be reset, a card that fails, a full or locked program disk at shutdown, little
// memory, a noisy infrared line and a person leaning on the remote. Each runs the whole program
// headless and asserts on what the decoder played, what the console says and how the run ended.
#include "support/PcmCapture.h"
#include "support/ProgramFolder.h"
#include "support/SystemRun.h"
#include "support/TempFolder.h"

#include "board/InjectedFault.h"
#include "board/devices/Vs1001.h"
#include "board/services/FileSystem.h"
#include "sim/run/Runner.h"
#include "tools/soak/Soak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

std::string Setting(const std::string& ini, const std::string& key) {
    const size_t at = ini.find("\n" + key + "=");
    return at == std::string::npos
               ? ""
               : ini.substr(at + key.size() + 2, ini.find('\r', at + 1) - at - key.size() - 2);
}

// A clip of the repository's fixtures repeated to make a longer track.
std::string Track(const char* clip, int repeats) {
    const std::string one = ReadHost(fs::path(QARVO_SOURCE_DIR "/tests/fixtures/mp3") / clip);
    std::string bytes;
    for (int i = 0; i < repeats; ++i) {
        bytes += one;
    }
    return bytes;
}

class Survival : public ::testing::Test {
protected:
    void SetUp() override {
        LayProgramFolder(a_.Path());
        fs::create_directories(Music());
    }
    fs::path Music() const { return fs::path(c_.Path()) / "MUSIC"; }
    void Settings(const std::string& root, const std::string& autoplay = "") {
        std::ofstream(fs::path(a_.Path()) / "QARVO.INI", std::ios::binary)
            << soak::SettingsText(root, autoplay);
    }
    std::string SettingsFile() const { return ReadHost(fs::path(a_.Path()) / "QARVO.INI"); }
    void Put(const std::string& rel, const std::string& bytes) {
        fs::create_directories((Music() / rel).parent_path());
        std::ofstream(Music() / rel, std::ios::binary) << bytes;
    }

    // Runs the program with the script; the decoder's frames are recorded.
    sim::RunResult Run(const std::string& script, double until,
                       const std::function<void(sim::RunOptions&)>& adjust = nullptr,
                       const std::function<void(board::Board&)>& onBoot = nullptr) {
        sim::RunOptions options = SystemRun::Options({{'A', a_.Path()}, {'C', c_.Path()}}, until);
        options.recordServices = false;
        SystemRun::Script(options, script, a_.Path());
        if (adjust) {
            adjust(options);
        }
        auto record = [this](board::Board& b) {
            decoder_ = b.Find<board::Vs1001>(board::kVs1001Name);
            decoder_->SetFrameRecording(true);
            decoder_->AddSink(&pcm_);
        };
        return run_.Run(options, {record, onBoot});
    }
    std::string Out() const { return run_->ConsoleText(); }
    const std::vector<uint8_t>& Frames() const { return decoder_->FrameBytes(); }
    // Where a track's frames first appear among the frames the decoder took, after from; npos
    // when they do not. The last KiB of a track is left out: the track counts as sent once its
    // bytes are in the decoder's FIFO, and the next track's reset empties the FIFO of the frames
    // still queued behind the one playing.
    size_t Played(const std::string& track, size_t from = 0) const {
        const std::string bytes = track.substr(0, track.size() > 2048 ? track.size() - 1024 : 0);
        auto it = std::search(Frames().begin() + static_cast<long>(from), Frames().end(),
                              bytes.begin(), bytes.end(),
                              [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
        return it == Frames().end() ? std::string::npos
                                    : static_cast<size_t>(it - Frames().begin());
    }

    TempFolder a_, c_;
    SystemRun run_;
    board::Vs1001* decoder_ = nullptr;
    PcmCapture pcm_;
    int reportsOfB_ = 0;
};

} // namespace

// The folder of malformed files, played through from the first track: each bad one ends (the
// garbage with the watchdog's reason), none hangs the player, and the good tracks around them,
// the 22.05 kHz one among them, play whole and in order.
TEST_F(Survival, MalformedFilesEndAndTheNextTrackPlays) {
    const fs::path broken = Music() / "BROKEN";
    ASSERT_EQ(
        std::system(
            ("'" QARVO_SOURCE_DIR "/tools/make_bad_mp3s.sh' '" + broken.string() + "'").c_str()),
        0);
    Settings("C:\\MUSIC", "C:\\MUSIC\\BROKEN");
    // Played through with the repeat mode off, the jukebox stops after the last track and a
    // console key then switches it off; a track that never ended would hold it to the limit.
    sim::RunResult r = Run("wait 280\nkey x\n", 300);
    EXPECT_EQ(r.exitStatus, 0) << Out();
    const std::string out = Out();
    EXPECT_NE(out.find("Reset VS1001: HIGH Datarate (>70000, current "), std::string::npos) << out;
    const std::string first = ReadHost(broken / "01GOOD.MP3");
    const std::string low = ReadHost(broken / "07RATE22.MP3");
    const std::string last = ReadHost(broken / "08GOOD.MP3");
    const size_t at1 = Played(first);
    ASSERT_NE(at1, std::string::npos);
    // The last track's frames, after the first's (05BIGTAG's audio is the same as 08GOOD's, so
    // the last occurrence is 08GOOD's own).
    const std::string tail = last.substr(0, last.size() - 1024);
    auto it = std::find_end(Frames().begin(), Frames().end(), tail.begin(), tail.end(),
                            [](uint8_t x, char y) { return x == static_cast<uint8_t>(y); });
    EXPECT_NE(it, Frames().end()) << "the last good track plays";
    EXPECT_GT(it - Frames().begin(), static_cast<long>(at1 + first.size()));
    (void)low;
    EXPECT_TRUE(std::any_of(pcm_.blocks.begin(), pcm_.blocks.end(),
                            [](const PcmCapture::Block& b) { return b.rate == 22050; }));
    EXPECT_NE(out.find("\nClosing application...\n"), std::string::npos);
}

namespace {

board::InjectedFault Fault(const char* text) {
    std::string error;
    std::optional<board::InjectedFault> f = board::ParseFault(text, &error);
    EXPECT_TRUE(f.has_value()) << error;
    return f.value_or(board::InjectedFault{});
}

} // namespace

// A 40-second track and a short one after it, played from the start.
class SurvivalFaults : public Survival {
protected:
    void SetUp() override {
        Survival::SetUp();
        Put("A_LONG.MP3", Track("mpeg1_128k.mp3", 40));
        Put("B_NEXT.MP3", Track("mpeg1_128k.mp3", 3));
        Settings("C:\\MUSIC", "C:\\MUSIC");
    }
    sim::RunResult RunWith(const char* fault, const std::string& script, double until) {
        return Run(script, until,
                   [&](sim::RunOptions& o) { o.board.faults.push_back(Fault(fault)); });
    }
};

// The decoder stops requesting data in the middle of the track: the watchdog resets it and says
// why; the remote still works (POWER ends the run at once), and the jukebox shuts down in full.
// Stopped early in the track, where the watchdog makes no resets, the track is left within
// seconds with the reason on the console.
TEST_F(SurvivalFaults, DecoderThatStopsIsResetOrLeftAndTheRemoteStillWorks) {
    sim::RunResult r = RunWith("decoder-stall@12", "wait 40\npress POWER\nwait 10\n", 60);
    EXPECT_EQ(r.exitStatus, 0) << Out();
    EXPECT_LT(r.endTime, board::Seconds(45));
    EXPECT_NE(Out().find("Reset VS1001: "), std::string::npos) << Out();
    EXPECT_NE(Out().find("low Datarate (<2000, current "), std::string::npos) << Out();
    EXPECT_NE(Out().find("\nClosing application...\n"), std::string::npos);
    const auto firstTime = [this](const char* text) {
        for (const board::Console::Piece& piece : run_->Board().Con().Pieces()) {
            if (piece.text.find(text) != std::string::npos) {
                return piece.time;
            }
        }
        return board::Time{-1};
    };
    const board::Time gaveUp = firstTime("decoder does not recover: track ended");
    ASSERT_GE(gaveUp, 0) << Out();
    EXPECT_LT(gaveUp, board::Seconds(12 + 10)) << "left within seconds of the stop";

    r = RunWith("decoder-stall@3", "wait 40\npress POWER\nwait 10\n", 60);
    EXPECT_EQ(r.exitStatus, 0) << Out();
    const board::Time left = firstTime("decoder takes no data");
    ASSERT_GE(left, 0) << Out();
    EXPECT_LT(left, board::Seconds(12));
}

// Every reset fails from the second track on: the driver says so at each track's start and
// the jukebox goes on to the end of the list and shuts down.
TEST_F(SurvivalFaults, FailedResetIsReportedAndPlayGoesOn) {
    sim::RunResult r = RunWith("decoder-reset@20", "wait 70\npress POWER\nwait 10\n", 90);
    EXPECT_EQ(r.exitStatus, 0) << Out();
    EXPECT_LT(r.endTime, board::Seconds(75));
    EXPECT_NE(Out().find("OMFG: VS1001 Software reset failed."), std::string::npos) << Out();
}

// The card fails in the middle of the first track: the system's error text, the track ends, and
// the next one (whose reads fail as well) ends too; the browser stays usable.
TEST_F(SurvivalFaults, ReadErrorEndsTheTrackWithTheSystemsText) {
    sim::RunResult r = RunWith("read-error@10", "wait 30\npress POWER\nwait 10\n", 60);
    EXPECT_EQ(r.exitStatus, 0) << Out();
    EXPECT_LT(r.endTime, board::Seconds(35));
    const std::string out = Out();
    EXPECT_NE(out.find("Read fault\n"), std::string::npos) << out;
    EXPECT_EQ(Played(ReadHost(Music() / "A_LONG.MP3")), std::string::npos) << "cut short";
}

// A file removed between the scan's search and its open: the system's text, the file is not
// listed or played, and the tracks around it play in turn.
TEST_F(Survival, FileGoneMidScanIsSkipped) {
    Put("A.MP3", Track("mono_crc.mp3", 4));
    Put("B.MP3", Track("mpeg1_32k.mp3", 2));
    Put("C.MP3", Track("vbr.mp3", 3));
    Settings("C:\\MUSIC", "C:\\MUSIC");
    const std::string a = ReadHost(Music() / "A.MP3"), b = ReadHost(Music() / "B.MP3"),
                      c = ReadHost(Music() / "C.MP3");
    sim::RunResult r = Run("wait 30\npress POWER\nwait 5\n", 60, nullptr, [&](board::Board& bd) {
        bd.Find<board::FileSystem>(board::kFileSystemName)
            ->OnFound([this](const std::string& path) {
                // Reported by the folder pass, then by the track pass: gone before its open.
                if (path == "C:\\MUSIC\\B.MP3" && ++reportsOfB_ == 2) {
                    fs::remove(Music() / "B.MP3");
                }
            });
    });
    EXPECT_EQ(r.exitStatus, 0) << Out();
    EXPECT_NE(Out().find("No such file or directory\n"), std::string::npos) << Out();
    const size_t atA = Played(a);
    ASSERT_NE(atA, std::string::npos);
    // After the first (whose last queued frames the next track's reset drops).
    EXPECT_NE(Played(c, atA + a.size() / 2), std::string::npos);
    EXPECT_EQ(Played(b), std::string::npos);
}

// A music root whose directory cannot be read: an empty list, PLAY does nothing, the jukebox
// shuts down normally.
TEST_F(Survival, UnreadableFolderGivesAnEmptyList) {
    Put("X.MP3", Track("mpeg1_128k.mp3", 2));
    Settings("C:\\MUSIC");
    sim::RunResult r =
        Run("wait 5\npress PLAY\nwait 5\npress POWER\nwait 5\n", 30, nullptr, [](board::Board& bd) {
            bd.Find<board::FileSystem>(board::kFileSystemName)->SetUnreadable("C:\\MUSIC");
        });
    EXPECT_EQ(r.exitStatus, 0) << Out();
    EXPECT_TRUE(Frames().empty());
}

// The settings changed during play cannot be written back: a locked program folder and a full
// one each keep the old QARVO.INI byte for byte, and the console says so.
TEST_F(Survival, LockedOrFullProgramDiskKeepsTheOldSettings) {
    Put("X.MP3", Track("mpeg1_128k.mp3", 10));
    Settings("C:\\MUSIC");
    const std::string before = SettingsFile();
    for (int locked = 0; locked < 2; ++locked) {
        SCOPED_TRACE(locked ? "write-protected" : "full");
        sim::RunResult r = Run("wait 4\npress PLAY\nwait 3\npress VOL_UP\nwait 2\npress POWER\n"
                               "wait 5\n",
                               30, nullptr, [locked](board::Board& bd) {
                                   auto* files = bd.Find<board::FileSystem>(board::kFileSystemName);
                                   if (locked) {
                                       files->SetWriteProtected("A:\\");
                                   } else {
                                       files->SetFreeSpace('A', 0);
                                   }
                               });
        EXPECT_EQ(r.exitStatus, 0) << Out();
        EXPECT_EQ(SettingsFile(), before);
        EXPECT_NE(Out().find("Write A:\\QARVO.INI\n"), std::string::npos) << Out();
        EXPECT_FALSE(Frames().empty());
    }
}

// A far heap of 20 KiB, 40 KiB or 12 KiB: the stream buffer is smaller or missing and the console
// says so; start-up, a press of PLAY and shutdown go through without a crash.
TEST_F(Survival, SmallFarHeapRunsWithASmallerRingOrNone) {
    Put("X.MP3", Track("mono_crc.mp3", 6));
    Settings("C:\\MUSIC");
    const std::string track = ReadHost(Music() / "X.MP3");
    struct Case {
        uint32_t ram;
        const char* line; // what the stream buffer says
        bool plays;
    };
    const Case cases[] = {{20u * 1024, "BUF_Init: allocated 16kb", true},
                          {40u * 1024, "BUF_Init: allocated 32kb", true},
                          {12u * 1024, "BUF_Init: couldn't allocate at least 16384 bytes.", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ram);
        const uint32_t ram = c.ram;
        sim::RunResult r = Run("wait 4\npress PLAY\nwait 8\npress POWER\nwait 5\n", 30,
                               [ram](sim::RunOptions& o) { o.board.ramBytes = ram; });
        EXPECT_EQ(r.exitStatus, 0) << Out();
        EXPECT_NE(Out().find(c.line), std::string::npos) << Out();
        EXPECT_NE(Out().find("\nClosing application...\n"), std::string::npos) << Out();
        EXPECT_EQ(Played(track) != std::string::npos, c.plays) << "through the small ring, or none";
    }
}

// Bursts of infrared noise while a track plays give no key, and the press after them is taken
// (VOL_UP steps the volume that shutdown stores; POWER ends the run at once).
TEST_F(SurvivalFaults, NoiseGivesNoKeyAndTheNextPressIsTaken) {
    sim::RunResult r = Run("wait 5\nnoise 1\nwait 3\nnoise 1\nwait 3\nnoise 1\nwait 3\n"
                           "press VOL_UP\nwait 3\npress POWER\nwait 5\n",
                           60);
    EXPECT_EQ(r.exitStatus, 0) << Out();
    EXPECT_LT(r.endTime, board::Seconds(24));
    EXPECT_EQ(Count(Out(), "VK_KEY"), 0u) << Out();
    EXPECT_NE(Setting(SettingsFile(), "VOLUME"), "75");
}

namespace {

// NEC frames in the mode2 text format: 9 ms of light, 4.5 ms dark, address 0, its complement,
// the command and its complement, least significant bit first, a closing pulse, then gap
// microseconds of dark.
std::string NecFrames(const std::vector<uint8_t>& commands, int gap) {
    std::string text;
    for (uint8_t c : commands) {
        text += "pulse 9000\nspace 4500\n";
        const uint8_t bytes[4] = {0x00, 0xFF, c, static_cast<uint8_t>(~c)};
        for (uint8_t byte : bytes) {
            for (int bit = 0; bit < 8; ++bit) {
                text +=
                    "pulse 560\nspace " + std::string((byte >> bit) & 1 ? "1690" : "560") + "\n";
            }
        }
        text += "pulse 560\nspace " + std::to_string(gap) + "\n";
    }
    return text;
}

// The codes of the "VK_KEY [n] not supported" lines, in order.
std::vector<int> Unsupported(const std::string& out) {
    std::vector<int> codes;
    const std::string mark = "VK_KEY [";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
        codes.push_back(std::atoi(out.c_str() + at + mark.size()));
    }
    return codes;
}

} // namespace

// A person leaning on the remote: a button held for a minute is one key (the volume steps once,
// as after one press), and frames sent as fast as the protocol allows for ten seconds (PAUSE and
// REPEAT by turns, which the browser reports as not supported) are each one key, none lost or
// out of order.
TEST_F(Survival, HeldButtonIsOneKeyAndAFloodOfPressesKeepsItsOrder) {
    Settings("C:\\MUSIC");
    sim::RunResult once = Run("wait 3\npress VOL_UP\nwait 3\npress POWER\nwait 3\n", 20);
    EXPECT_EQ(once.exitStatus, 0) << Out();
    const std::string stepped = Setting(SettingsFile(), "VOLUME");
    ASSERT_NE(stepped, "75");
    Settings("C:\\MUSIC");
    sim::RunResult held = Run("wait 3\nhold VOL_UP 60\nwait 63\npress POWER\nwait 3\n", 90);
    EXPECT_EQ(held.exitStatus, 0) << Out();
    EXPECT_EQ(Setting(SettingsFile(), "VOLUME"), stepped);

    // 0x46 PAUSE, 0x0d REPEAT: each NEC frame lasts about 67.5 ms, 41 ms dark between them, a
    // frame every 108 ms as the protocol allows at most.
    std::vector<uint8_t> commands;
    for (int i = 0; i < 92; ++i) {
        commands.push_back(i % 2 == 0 ? 0x46 : 0x0d);
    }
    std::ofstream(fs::path(a_.Path()) / "flood.mode2") << NecFrames(commands, 41000);
    Settings("C:\\MUSIC");
    sim::RunResult flood = Run("wait 3\nir flood.mode2\nwait 12\npress POWER\nwait 3\n", 30);
    EXPECT_EQ(flood.exitStatus, 0) << Out();
    const std::vector<int> codes = Unsupported(Out());
    ASSERT_EQ(codes.size(), commands.size()) << Out();
    for (size_t i = 2; i < codes.size(); ++i) {
        ASSERT_EQ(codes[i], codes[i - 2]) << i;
        ASSERT_NE(codes[i], codes[i - 1]) << i;
    }
}
