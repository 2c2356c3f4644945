// The program's remote: script steps that press buttons, play captures and make noise reach the
// board's infrared receiver at their virtual times.
#include "support/ChipIni.h"
#include "support/TempFolder.h"

#include "board/devices/InfraredRemote.h"
#include "board/devices/IrReceiver.h"
#include "sim/Runner.h"

#include <gtest/gtest.h>

#include <string>

using board::kMicrosecond;
using board::kMillisecond;
using board::kSecond;

TEST(Remote, ScriptStepsShineOnTheReceiverAtTheirTimes) {
    TempFolder disk;
    disk.Write("CHIP.INI", kSuitableChipIni);
    disk.Write("frame.mode2", "pulse 9000\nspace 4500\npulse 560\n");
    disk.Write("script.txt",
               "wait 0.5\npress PLAY\nwait 0.5\nnoise 0.1\nwait 0.5\nir frame.mode2\n");
    sim::RunOptions options;
    options.board.drives['A'] = disk.Path();
    options.board.remote = board::IrProtocol::kShortHeader;
    options.untilSeconds = 3;
    std::string error;
    ASSERT_TRUE(sim::LoadScript((disk / "script.txt").string(), &options.script, &error)) << error;
    sim::Runner runner(options);
    runner.Run();
    const auto* receiver = runner.Board().Find<board::IrReceiver>(board::kIrReceiverName);
    const auto& edges = receiver->Edges();
    ASSERT_GT(edges.size(), 68u + 4);
    // The frame of the chosen remote: 4.5 ms header, 32 bits, stop mark.
    EXPECT_GE(edges[0].time, 500 * kMillisecond);
    EXPECT_LE(edges[0].time, 500 * kMillisecond + board::IrReceiver::kStartJitter);
    EXPECT_GT(edges[1].time - edges[0].time, 4500 * kMicrosecond);
    EXPECT_LT(edges[67].time, 600 * kMillisecond);
    EXPECT_GE(edges[68].time, kSecond); // then the noise
    EXPECT_LT(edges[68].time, kSecond + board::IrReceiver::kNoiseMaxGap);
    // The capture last, exactly as recorded.
    const size_t n = edges.size();
    EXPECT_EQ(edges[n - 4].time, 1500 * kMillisecond);
    EXPECT_EQ(edges[n - 3].time - edges[n - 4].time, 9000 * kMicrosecond);
    EXPECT_EQ(edges[n - 1].time - edges[n - 2].time, 560 * kMicrosecond);
    for (size_t i = 68; i < n - 4; ++i) {
        EXPECT_LT(edges[i].time, 1100 * kMillisecond);
    }
}
