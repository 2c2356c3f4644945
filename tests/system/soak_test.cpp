// A few virtual minutes of the day of play (tools/soak): the same run as the long one, on a
// smaller disk with quicker presses, must end as the long one must.
#include "support/ProgramFolder.h"
#include "support/TempFolder.h"

#include "tools/soak/Soak.h"

#include <gtest/gtest.h>

TEST(Soak, MinutesOfRandomPlayEndCleanly) {
    TempFolder work;
    soak::Options options;
    options.folder = work.Path() + "/disk";
    options.clips = QARVO_SOURCE_DIR "/tests/fixtures/mp3";
    options.font = kBuiltFont.string();
    options.tracks = 30;
    options.maxRepeats = 4;
    options.hours = 4.0 / 60;
    options.meanGap = 2.5;
    options.seed = 11;
    soak::Report report;
    std::string error;
    ASSERT_TRUE(soak::Run(options, &report, &error)) << error;
    const std::string figures = soak::Describe(report);
    EXPECT_EQ(report.result.exitStatus, 0) << figures;
    EXPECT_TRUE(report.faults.empty()) << figures;
    EXPECT_TRUE(report.settingsWritten) << figures;
    EXPECT_TRUE(report.settingsReadable) << report.settings;
    EXPECT_GT(report.farHeapAtStart, 0u) << figures;
    EXPECT_EQ(report.farHeapBeforeEnd, report.farHeapAtStart) << figures;
    EXPECT_EQ(report.consoleCounts["Zu wenig Speicher"], 0) << figures;
    // Every kind of press was made at least once in these minutes.
    for (const char* what : {"PLAY", "NEXT", "PREV", "STOP", "PAUSE", "FAST_FORWARD", "FAST_REWIND",
                             "REPEAT", "noise"}) {
        EXPECT_GT(report.presses[what], 0) << what;
    }
}
