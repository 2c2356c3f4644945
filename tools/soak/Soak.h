// A day of play: the whole program on a disk of many tracks across folders and playlists, the
// remote pressed at random (a seeded generator, so a run can be repeated) for hours of virtual
// time, then switched off. What it measures tells whether the jukebox lasts: the firmware's end,
// the board's faults, the settings file, the far heap against its level after start-up, and the
// host's memory and time.
//
// The presses cover what a person does: every key of the player and the browser (skips, seeks,
// pause, all four repeat modes, volume, balance, mute, bass, dimmer), typed track numbers, a
// button held, infrared noise; folders and playlists are entered and left. POWER comes only at
// the end, after STOP has brought the browser back to the music root, so that the far heap can
// be compared with its level when the browser first listed that root.
#pragma once

#include "sim/run/Runner.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace soak {

struct Options {
    std::string folder;  // work folder: the disk is laid in folder/A and folder/C
    std::string clips;   // folder of short MP3 clips the tracks are made of
    std::string font;    // the LCD font for the program folder (empty: none)
    int tracks = 200;    // across five folders (one nested) and two playlists
    int maxRepeats = 20; // a track is a clip repeated 1 .. maxRepeats times
    double hours = 24;   // virtual time of play before the switch-off
    double meanGap = 12; // mean seconds between two presses
    uint64_t seed = 1;
    // Told of each virtual hour's sample as it is taken (a long run's progress).
    std::function<void(const std::string& line)> progress;
};

struct Sample {
    double virtualHours = 0;
    double hostSeconds = 0;
    long rssKiB = 0;           // resident set of the host process
    uint32_t farHeapInUse = 0; // bytes
};

struct Report {
    sim::RunResult result;
    std::vector<std::string> faults;
    std::vector<Sample> hourly;    // at each full virtual hour
    uint32_t farHeapAtStart = 0;   // the browser listing the root after start-up
    uint32_t farHeapBeforeEnd = 0; // the same list after the day, before POWER
    uint32_t farHeapAfterEnd = 0;  // after the firmware has returned
    double hostSeconds = 0;
    double virtualSeconds = 0;
    std::map<std::string, int> presses; // by button (and "noise", "hold")
    std::string settings;               // QARVO.INI after the run
    bool settingsWritten = false;       // the console said "Write ..."
    bool settingsReadable = false;      // sections and KEY=value lines with CR LF, all keys there
    uint64_t framesDecoded = 0;         // by the VS1001 over the whole run
    uint64_t bytesToDecoder = 0;
    size_t consoleBytes = 0;
    std::map<std::string, int> consoleCounts; // lines of interest, counted
};

// QARVO.INI for a jukebox on qarvo's default remote: section SETTINGS with the music root (and
// AUTOPLAY when given), then RC_KEYS with the NEC remote's codes as the jukebox learns them.
std::string SettingsText(const std::string& root, const std::string& autoplay = "");

// Lays the disk (program folder with settings and learnt remote codes, music root C:\MUSIC).
// False with the reason in *error.
bool LayDisk(const Options& options, std::string* error);

// The script of presses for the day (the text of a qarvo --script file).
std::string MakeScript(const Options& options, std::map<std::string, int>* presses);

// Lays the disk, runs the day, switches off; the report says what happened.
bool Run(const Options& options, Report* report, std::string* error);

// The report as lines of text for a person.
std::string Describe(const Report& report);

} // namespace soak
