// The settings file across a power cut: the order in which a save reaches the disk (the file
// system's calls to the host, in turn), and what the next start reads after a cut at each of
// them.
#include "support/BoardTest.h"
#include "support/TempFolder.h"

#include "board/services/FileSystem.h"
#include "src/settings/settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const char kOld[] = "[SETTINGS]\r\nVOLUME=10\r\n[RC_KEYS]\r\nPLAY=0x1234\r\n";

// The files of a folder, by name.
using Files = std::map<std::string, std::string>;

Files Snapshot(const TempFolder& folder) {
    Files files;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = e.path().filename().string();
        files[name] = e.is_regular_file() ? folder.Read(name) : "<folder>";
    }
    return files;
}

} // namespace

class SettingsPowerCutTest : public BoardTest {
protected:
    void Boot(const TempFolder& disk) {
        board::BoardConfig config;
        config.drives['A'] = disk.Path();
        Build(config);
    }
    board::FileSystem& Fs() { return *B().Find<board::FileSystem>(board::kFileSystemName); }
};

TEST_F(SettingsPowerCutTest, WhatASaveWritesIsOnTheDiskBeforeTheOldFileGoes) {
    TempFolder disk;
    disk.Write("QARVO.INI", kOld);
    Boot(disk);
    std::vector<std::string> calls;
    // What the folder holds as each call begins: what a power cut at that moment leaves, given
    // that everything synced before it is on the disk.
    std::vector<std::pair<std::string, Files>> cuts;
    bool synced = false;
    Fs().OnHostCall([&](const std::string& call, const std::string& path) {
        calls.push_back(call + " " + path);
        Files now = Snapshot(disk);
        cuts.emplace_back(calls.back(), now);
        if (!synced && now.count("QARVO.$$$") != 0) {
            // Not yet synced: the disk may hold any part of it.
            now["QARVO.$$$"].resize(now["QARVO.$$$"].size() / 2);
            cuts.emplace_back(calls.back() + " (half written)", now);
        }
        synced = synced || call == "fsync";
    });
    Fw([] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        s.SetInt("SETTINGS", "VOLUME", 20);
    });
    cuts.emplace_back("after the save", Snapshot(disk));
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "create A:\\QARVO.$$$",
                         "fsync A:\\QARVO.$$$",
                         "remove A:\\QARVO.INI",
                         "fsync folder A:\\",
                         "rename A:\\QARVO.$$$>A:\\QARVO.INI",
                         "fsync folder A:\\",
                     }));

    // Each cut, started again: the old settings or the new, the learnt code always.
    for (const auto& [when, files] : cuts) {
        TempFolder after;
        for (const auto& [name, bytes] : files) {
            after.Write(name, bytes);
        }
        Boot(after);
        int16_t volume = 0;
        uint32_t play = 0;
        Fw([&] {
            SettingsFile s;
            s.Load("A:\\QARVO.INI");
            volume = s.GetInt("SETTINGS", "VOLUME", 75);
            play = s.GetHex("RC_KEYS", "PLAY", 0);
        });
        EXPECT_TRUE(volume == 10 || volume == 20) << "cut at " << when << ": " << volume;
        EXPECT_EQ(play, 0x1234u) << "cut at " << when;
    }
}

namespace {

// An ext4 file system of its own on a loop device, mounted for as long as the object lives;
// Cut() ends it as a power cut does: whatever its journal has committed stays, the rest is lost
// (the shutdown ioctl without a log flush). Needs root and a kernel with loop devices.
class LoopDisk {
public:
    explicit LoopDisk(const TempFolder& work)
        : image_((work / "disk.img").string()), mount_((work / "mnt").string()) {
        std::filesystem::create_directories(mount_);
        ok_ = std::system(("truncate -s 16M '" + image_ + "' && mkfs.ext4 -q '" + image_ +
                           "' 2>/dev/null && mount -o loop '" + image_ + "' '" + mount_ +
                           "' 2>/dev/null")
                              .c_str()) == 0;
    }
    ~LoopDisk() { Unmount(); }
    bool Ok() const { return ok_; }
    const std::string& Path() const { return mount_; }

    // The power goes: the journal's running transaction is committed first (as the journal
    // does every few seconds by itself, here at the worst moment), then nothing more is written.
    void Cut() {
        const int other = ::open((mount_ + "/other").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ::fsync(other); // commits the journal, names and sizes of every file included
        constexpr unsigned long kShutdown = _IOR('X', 125, uint32_t); // EXT4_IOC_SHUTDOWN
        uint32_t flags = 2;                                           // no log flush
        ::ioctl(other, kShutdown, &flags);
        ::close(other);
    }
    // Mounted again, as the next start finds the card.
    bool Remount() {
        Unmount();
        ok_ = std::system(
                  ("mount -o loop '" + image_ + "' '" + mount_ + "' 2>/dev/null").c_str()) == 0;
        return ok_;
    }

private:
    void Unmount() {
        if (ok_) {
            std::system(("umount '" + mount_ + "' 2>/dev/null").c_str());
            ok_ = false;
        }
    }

    std::string image_, mount_;
    bool ok_ = false;
};

} // namespace

// A real power cut at each call of a save: an ext4 file system shut down there, mounted again,
// and read by the next start.
TEST_F(SettingsPowerCutTest, AnExt4DiskShutDownAtEachStepOfASaveKeepsTheSettings) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a loop device and its mount need root: the order of the calls above "
                        "stands for it";
    }
    for (int step = 0;; ++step) {
        TempFolder work;
        LoopDisk disk(work);
        if (!disk.Ok()) {
            GTEST_SKIP() << "no loop device could be made and mounted here";
        }
        const std::string a = disk.Path() + "/A";
        std::filesystem::create_directories(a);
        std::ofstream(a + "/QARVO.INI", std::ios::binary) << kOld;
        ::sync();
        board::BoardConfig config;
        config.drives['A'] = a;
        Build(config);
        int calls = 0;
        Fs().OnHostCall([&](const std::string&, const std::string&) {
            if (calls++ == step) {
                disk.Cut();
            }
        });
        Fw([] {
            SettingsFile s;
            s.Load("A:\\QARVO.INI");
            s.SetInt("SETTINGS", "VOLUME", 20);
        });
        const bool last = calls <= step;
        if (last) {
            disk.Cut(); // after the whole save
        }
        board_.reset();
        ASSERT_TRUE(disk.Remount()) << "step " << step;
        Build(config);
        int16_t volume = 0;
        uint32_t play = 0;
        Fw([&] {
            SettingsFile s;
            s.Load("A:\\QARVO.INI");
            volume = s.GetInt("SETTINGS", "VOLUME", 75);
            play = s.GetHex("RC_KEYS", "PLAY", 0);
        });
        board_.reset();
        EXPECT_TRUE(volume == 10 || volume == 20) << "cut at call " << step << ": " << volume;
        EXPECT_EQ(play, 0x1234u) << "cut at call " << step;
        if (last) {
            EXPECT_EQ(volume, 20);
            break;
        }
    }
    Build(board::BoardConfig{});
}
