// The demo disk (tools/make_demo_disk.sh, with the build's font) as the jukebox's system tests
// play it: laid once per build, copied into each test's own folder, and run through
// the system tests' run (SystemRun.h) with a script; the pictures its shots take compared with
// golden pictures.
#pragma once

#include "SystemRun.h"
#include "TempFolder.h"

#include "board/services/FileSystem.h"
#include "sim/run/Runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// The laid disk (A and C below it) in the build folder. Every test runs in a process of its
// own, so the disk is laid once per build and kept while the tools that lay it and the font are
// unchanged (a stamp of their bytes beside it); a lock keeps two processes from laying it at
// once. Tests change only their own copies.
inline const std::filesystem::path& DemoDiskMaster() {
    static const std::filesystem::path master = [] {
        const std::string dir = QARVO_BINARY_DIR "/demo-disk";
        const std::string font = QARVO_BINARY_DIR "/fntd170.fnt";
        const std::string tools =
            "tools/make_demo_disk.sh tools/make_demo_music.sh tools/make_bad_mp3s.sh";
        std::string command = "cd '" QARVO_SOURCE_DIR "' && exec 9>'" + dir + ".lock' && flock 9";
        command += " && stamp=$(cat " + tools + " '" + font + "' | md5sum)";
        command += " && if [ \"$(cat '" + dir + ".stamp' 2>/dev/null)\" != \"$stamp\" ]; then";
        command += " rm -rf '" + dir + "' '" + dir + ".stamp'";
        command += " && FONT='" + font + "' tools/make_demo_disk.sh '" + dir + "' >/dev/null";
        command += " && echo \"$stamp\" >'" + dir + ".stamp'; fi";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "make_demo_disk.sh failed";
        }
        return std::filesystem::path(dir);
    }();
    return master;
}

// One test's copy of the demo disk and a run of the jukebox on it.
class DemoDisk {
public:
    DemoDisk() {
        std::filesystem::copy(DemoDiskMaster(), disk_.Path(),
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(disk_ / "shots");
    }

    // A host path on the copy ("A/QARVO.INI", "C/MUSIC/X.MP3").
    std::filesystem::path operator/(const std::string& name) const { return disk_ / name; }
    const TempFolder& Folder() const { return disk_; }

    // Adds settings to section SETTINGS (lines "KEY=VALUE", each ending in "\r\n").
    void AddSettings(const std::string& lines) const {
        std::string ini = disk_.Read("A/QARVO.INI");
        const std::string head = "[SETTINGS]\r\n";
        ini.insert(ini.find(head) + head.size(), lines);
        disk_.Write("A/QARVO.INI", ini);
    }

    // Runs the jukebox with the script until it ends or `until` virtual seconds have passed;
    // the run's options can be changed by `setUp` first, the assembled board by `onBoot`.
    sim::RunResult Run(const std::string& script, double until,
                       const std::function<void(sim::RunOptions&)>& setUp = {},
                       const std::function<void(board::Board&)>& onBoot = {}) {
        sim::RunOptions options = SystemRun::Options(
            {{'A', (disk_ / "A").string()}, {'C', (disk_ / "C").string()}}, until);
        options.shotsDir = (disk_ / "shots").string();
        options.recordServices = false;
        SystemRun::Script(options, script);
        if (setUp) {
            setUp(options);
        }
        auto watchReads = [this](board::Board& b) {
            b.Find<board::FileSystem>(board::kFileSystemName)
                ->OnClosed([this](const std::string& path, uint64_t bytesRead) {
                    // A folder scan reads a track's tag; the player reads on past a buffer.
                    if (bytesRead > 16384) {
                        played_.push_back(path);
                    }
                });
        };
        return run_.Run(options, {watchReads, onBoot});
    }

    sim::Runner& Runner() { return run_.Runner(); }
    // The MP3 files the firmware played (read beyond their tags), in order, named from the music
    // root ("AMBIENT\NIGHT\MOON.MP3").
    std::vector<std::string> Tracks() const {
        std::vector<std::string> tracks;
        const std::string root = "C:\\MUSIC\\";
        for (const std::string& path : played_) {
            if (path.size() > 4 && path.substr(path.size() - 4) == ".MP3") {
                tracks.push_back(path.rfind(root, 0) == 0 ? path.substr(root.size()) : path);
            }
        }
        return tracks;
    }

    // The shot NAME compared with its golden picture (Golden.h); with QARVO_UPDATE_GOLDEN set
    // its PNG is also kept in the test's temporary folder for a look.
    std::string Golden(const std::string& name) const {
        const std::string shown = disk_.Read("shots/" + name + ".txt");
        if (shown.empty()) {
            return "no shot " + name;
        }
        if (std::getenv("QARVO_UPDATE_GOLDEN") != nullptr) {
            std::filesystem::copy_file(disk_ / "shots" / (name + ".png"),
                                       std::filesystem::path(::testing::TempDir()) /
                                           (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return CompareGolden(name, shown);
    }

private:
    TempFolder disk_;
    // Before the run: the board closes the files still open when it goes (a run stopped at its
    // time limit in the middle of a track), and the close watcher notes them here.
    std::vector<std::string> played_;
    SystemRun run_;
};
