// The settings file across a power cut: the order in which a save reaches the disk (the file
// system's calls to the host, in turn), and what the next start reads after a cut at each of
// them.
#include "support/BoardTest.h"
#include "support/TempFolder.h"

#include "board/services/FileSystem.h"
#include "src/settings/settings.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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
