// The card's limits: files beyond 2 GiB (FAT32 holds up to 4 GiB - 1; sparse on the host), where
// a seek a twentieth ahead lands a twentieth ahead; a file beyond 4 GiB, passed over with a
// message while the next track plays; a folder path longer than a current folder holds.
#include "board/devices/Vs1001.h"
#include "support/DemoDisk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// MOON at the start of a sparse file of `size` bytes, and STARS over and over from a little
// before `from` to well after it.
void LayBigTrack(const DemoDisk& disk, const std::string& rel, uint64_t size, uint64_t from) {
    const std::string moon = disk.Folder().Read("C/MUSIC/AMBIENT/NIGHT/MOON.MP3");
    const std::string stars = disk.Folder().Read("C/MUSIC/AMBIENT/NIGHT/STARS.MP3");
    const fs::path path = disk / rel;
    fs::create_directories(path.parent_path());
    {
        std::ofstream f(path, std::ios::binary);
        f << moon;
        if (from != 0) {
            f.seekp(static_cast<std::streamoff>(from - 256 * 1024));
            while (static_cast<uint64_t>(f.tellp()) < from + 2 * 1024 * 1024) {
                f << stars;
            }
        }
    }
    fs::resize_file(path, size);
}

} // namespace

TEST(CardLimits, ASeekInAThreeGibFileLandsATwentiethAhead) {
    DemoDisk disk;
    const uint64_t size = 3ull << 30;
    LayBigTrack(disk, "C/MUSIC/BIG/BIG.MP3", size, size / 20);
    disk.AddSettings("AUTOPLAY=C:\\MUSIC\\BIG\r\n");
    const board::Vs1001* decoder = nullptr;
    const sim::RunResult result =
        disk.Run("wait 2\npress FAST_FORWARD\nwait 2\nkey ESC\n", 20, {}, [&](board::Board& b) {
            auto* vs = b.Find<board::Vs1001>(board::kVs1001Name);
            vs->SetFrameRecording(true);
            decoder = vs;
        });
    EXPECT_EQ(result.stop, board::StopReason::kReturned);
    // The decoder took STARS after the seek: the seek went a twentieth of 3 GiB ahead (a piece
    // of STARS that MOON has not, wherever in STARS the seek landed).
    const std::string moon = disk.Folder().Read("C/MUSIC/AMBIENT/NIGHT/MOON.MP3");
    const std::string stars = disk.Folder().Read("C/MUSIC/AMBIENT/NIGHT/STARS.MP3");
    const std::string frames(decoder->FrameBytes().begin(), decoder->FrameBytes().end());
    int found = 0;
    for (size_t at = 0; at + 256 < stars.size(); at += 1024) {
        const std::string piece = stars.substr(at, 256);
        if (moon.find(piece) == std::string::npos && frames.find(piece) != std::string::npos) {
            ++found;
        }
    }
    EXPECT_GT(found, 4) << disk.Runner().ConsoleOut();
}

TEST(CardLimits, AFileBeyondFourGibIsPassedOverWithAMessage) {
    DemoDisk disk;
    LayBigTrack(disk, "C/MUSIC/HUGE/A.MP3", 5ull << 30, 0);
    fs::copy_file(disk / "C/MUSIC/AMBIENT/NIGHT/MOON.MP3", disk / "C/MUSIC/HUGE/B.MP3");
    disk.AddSettings("AUTOPLAY=C:\\MUSIC\\HUGE\r\n");
    EXPECT_EQ(disk.Run("wait 3\nkey ESC\n", 20).stop, board::StopReason::kReturned);
    EXPECT_NE(disk.Runner().ConsoleOut().find("A.MP3: larger than 4 GiB, not played\n"),
              std::string::npos)
        << disk.Runner().ConsoleOut();
    EXPECT_EQ(disk.Tracks(), std::vector<std::string>{"HUGE\\B.MP3"});
}

TEST(CardLimits, AFolderPathLongerThanACurrentFolderSaysWhyItIsNotEntered) {
    DemoDisk disk;
    const std::string name(60, 'L'); // MUSIC\ and it: 66 characters, a path of 69
    fs::create_directories(disk / ("C/MUSIC/" + name));
    fs::copy_file(disk / "C/MUSIC/AMBIENT/NIGHT/MOON.MP3", disk / ("C/MUSIC/" + name + "/A.MP3"));
    disk.AddSettings("AUTOPLAY=C:\\MUSIC\\" + name + "\r\n");
    EXPECT_EQ(disk.Run("wait 2\nkey ESC\n", 20).stop, board::StopReason::kReturned);
    EXPECT_NE(disk.Runner().ConsoleOut().find("C:\\MUSIC\\" + name +
                                              ": longer than a current folder holds (63 "
                                              "characters), not entered\n"),
              std::string::npos)
        << disk.Runner().ConsoleOut();
}
