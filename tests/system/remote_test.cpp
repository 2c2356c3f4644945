// The program's remote: script steps that press buttons, play captures and make noise reach the
// board's infrared receiver at their virtual times; the jukebox learns each virtual remote's
// buttons as the codes its decoders yield, and the demo disk holds the default remote's.
#include "support/ChipIni.h"
#include "support/DemoDisk.h"
#include "support/RcKeys.h"
#include "support/RemoteCodes.h"
#include "support/SystemRun.h"
#include "support/TempFolder.h"

#include "board/devices/IrReceiver.h"
#include "board/remote/InfraredRemote.h"
#include "sim/run/Runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

using board::kMicrosecond;
using board::kMillisecond;
using board::kSecond;

namespace {

// A frame of a real NEC remote in the mode2 text format (made by tools/make_ir_fixtures.sh).
const std::string kCapture = QARVO_SOURCE_DIR "/tests/fixtures/ir/leadtek_rm0010_power.mode2";

} // namespace

TEST(Remote, ScriptStepsShineOnTheReceiverAtTheirTimes) {
    TempFolder disk;
    disk.Write("CHIP.INI", kSuitableChipIni);
    disk.Write("frame.mode2", "pulse 9000\nspace 4500\npulse 560\n");
    // Settings with a learnt button, so that the browser comes up; a console key ends it.
    disk.Write("QARVO.INI", "[RC_KEYS]\nPLAY=0x1\n");
    disk.Write("script.txt", "wait 0.5\npress PLAY\nwait 0.5\nnoise 0.1\nwait 0.5\nir frame.mode2\n"
                             "wait 0.5\nkey x\n");
    sim::RunOptions options;
    options.board.drives['A'] = disk.Path();
    options.board.remote = board::BuiltInDefinition("short");
    options.untilSeconds = 3;
    std::string error;
    ASSERT_TRUE(sim::LoadScript((disk / "script.txt").string(), &options.script, &error)) << error;
    SystemRun run;
    EXPECT_EQ(run.Run(options).stop, board::StopReason::kReturned);
    const auto* receiver = run->Board().Find<board::IrReceiver>(board::kIrReceiverName);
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

// Each remote's 28 buttons through the learning dialog: every press is learnt as the code the
// decoders make of it (with the NEC remote, PLAY is learnt from a real remote's frame instead); at
// step 8 the button learnt as NEXT skips (its press reaches the key queue as VK_NEXT exactly once);
// a held button is learnt once, its repeats give nothing; noise gives nothing and leaves the next
// press alone.
TEST(Remote, TheJukeboxLearnsEachRemotesButtonsAsTheirOwnCodes) {
    for (const std::string protocol : kRemoteNames) {
        TempFolder disk;
        disk.Write("CHIP.INI", kSuitableChipIni);
        std::filesystem::copy_file(QARVO_BINARY_DIR "/fntd170.fnt", disk / "fntd170.fnt");
        // No settings: the learning dialog asks for the 28 buttons in key-code order.
        std::string script = "wait 0.5\n";
        for (const char* name : board::kRemoteButtonNames) {
            const std::string button = name;
            if (button == "PLAY" && protocol == "nec") {
                script += "ir " + kCapture + "\nwait 0.3\n"; // a real remote's frame
            } else if (button == "0") {
                script += "press NEXT\nwait 0.3\nnoise 0.2\nwait 0.5\n";
            } else if (button == "VOL_UP") {
                script += "hold VOL_UP 0.6\nwait 1\n";
            } else {
                script += "press " + button + "\nwait 0.3\n";
            }
        }
        script += "wait 0.5\nkey x\n"; // the browser ends on a console key
        sim::RunOptions options;
        options.board.drives['A'] = disk.Path();
        options.board.remote = board::BuiltInDefinition(protocol);
        options.untilSeconds = 30;
        std::string error;
        ASSERT_TRUE(sim::ParseScript(script, &options.script, &error)) << error;
        SystemRun run;
        const sim::RunResult result = run.Run(options);
        EXPECT_EQ(result.stop, board::StopReason::kReturned) << protocol;
        const auto keys = RcKeys(disk.Read("QARVO.INI"));
        ASSERT_EQ(keys.size(), 28u) << protocol << "\n" << disk.Read("QARVO.INI");
        for (int b = 0; b < board::kRemoteButtons; ++b) {
            const std::string name = board::kRemoteButtonNames[b];
            const auto it = keys.find(name);
            ASSERT_NE(it, keys.end()) << name;
            std::string want = name == "0" ? "0x0" : LearntCodeText(protocol, b);
            if (name == "PLAY" && protocol == "nec") {
                want = "0x10fc0300"; // address 0x03 (complement 0xFC), command 0x00
            }
            EXPECT_EQ(it->second, want) << protocol << " " << name;
        }
    }
}

TEST(Remote, TheDemoDiskHoldsTheDefaultRemotesCodesAndStartsWithoutLearning) {
    DemoDisk demo;
    const std::string ini = demo.Folder().Read("A/QARVO.INI");
    // A learning dialog would wait for the remote until the time limit; the browser ends on
    // the console key.
    EXPECT_EQ(demo.Run("wait 2\nkey x\n", 30,
                       [](sim::RunOptions& o) {
                           ASSERT_EQ(o.board.remote.name, "nec"); // qarvo's default
                       })
                  .stop,
              board::StopReason::kReturned);
    const auto keys = RcKeys(ini);
    ASSERT_EQ(keys.size(), 28u) << ini;
    for (int b = 0; b < board::kRemoteButtons; ++b) {
        EXPECT_EQ(keys.at(board::kRemoteButtonNames[b]), LearntCodeText("nec", b))
            << board::kRemoteButtonNames[b];
    }
}

// Presses a script puts closer together than the remote can send them are all sent, one after
// the other: eleven DIMMER presses in a row are eleven steps of the backlight (100 % wraps to
// 0 %, then 5 % a step), and POWER after them switches off with the brightness stored. A press
// of a button the remote lacks is said on stderr with its line.
TEST(Remote, AScriptsPressesInARowAreSentOneAfterTheOther) {
    TempFolder disk;
    disk.Write("CHIP.INI", kSuitableChipIni);
    disk.Write("QARVO.INI",
               "[RC_KEYS]\nDIMMER=" + LearntCodeText("nec", board::RemoteButton("DIMMER")) +
                   "\nPOWER=" + LearntCodeText("nec", board::RemoteButton("POWER")) + "\n");
    std::string script = "wait 0.5\n";
    for (int i = 0; i < 11; ++i) {
        script += "press DIMMER\n";
    }
    script += "press MUTE\npress POWER\n";
    sim::RunOptions options;
    options.board.drives['A'] = disk.Path();
    options.board.remote = board::BuiltInDefinition("nec");
    options.board.remote.codes[board::RemoteButton("MUTE")].reset(); // a remote without MUTE
    options.untilSeconds = 10;
    std::string error;
    ASSERT_TRUE(sim::ParseScript(script, &options.script, &error)) << error;
    SystemRun run;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.Run(options).stop, board::StopReason::kReturned);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "qarvo: press MUTE (line 13) dropped: the remote nec has no such button\n");
    EXPECT_NE(disk.Read("QARVO.INI").find("BRIGHTNESS=50\r\n"), std::string::npos)
        << disk.Read("QARVO.INI");
}
