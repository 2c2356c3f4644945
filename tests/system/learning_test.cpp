// The remote's learning dialog in the whole program: started without RC_KEYS, it asks for the
// 28 functions on the LCD while the board's remote is pressed; what it learnt is in the settings
// file written at shutdown, in the order the settings keep.
#include "support/ProgramFolder.h"
#include "support/RemoteCodes.h"
#include "support/SystemRun.h"
#include "support/TempFolder.h"

#include "board/remote/InfraredRemote.h"
#include "board/remote/lirc/LircRemote.h"
#include "sim/frontend/core/Pictures.h"
#include "sim/run/Runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using board::InfraredRemote;
using board::kMillisecond;
using board::Time;

namespace {

int Button(const char* name) {
    return board::RemoteButton(name);
}

} // namespace

class LearningTest : public ::testing::Test {
protected:
    void SetUp() override { LayProgramFolder(disk_.Path()); }

    // What happens during a run: presses of the remote's buttons, console keys, pictures.
    struct Input {
        Time at;
        int button;          // a press, or -1
        int key;             // a console key, or 0
        std::string picture; // else the glass's text, kept by this name
    };
    static Input Press(Time at, int button) { return {at, button, 0, ""}; }
    static Input Key(Time at, int key) { return {at, -1, key, ""}; }
    static Input Picture(Time at, const std::string& name) { return {at, -1, 0, name}; }

    // Starts the program with one argument (start-up and shutdown only) and the inputs.
    void Run(const char* remote, const std::vector<Input>& inputs, bool firstToggle = true) {
        sim::RunOptions options = SystemRun::Options({{'A', disk_.Path()}}, 30);
        options.board.remote = board::BuiltInDefinition(remote);
        options.args = {"/wr"};
        auto schedule = [this, inputs, firstToggle](board::Board& b) {
            remote_ = b.Find<InfraredRemote>(board::kRemoteName);
            auto& lirc = dynamic_cast<board::LircIrEncoder&>(remote_->Encoder()).Lirc();
            lirc.SetNextToggle(firstToggle);
            for (const Input& in : inputs) {
                b.Events().At(in.at, "test input", [this, &b, in] {
                    if (in.button >= 0) {
                        remote_->Press(in.button);
                    } else if (in.key != 0) {
                        b.Con().PushKey(in.key);
                    } else {
                        pictures_[in.picture] = sim::LcdText(b);
                        if (in.picture.rfind("learn_", 0) == 0) { // a golden picture
                            goldens_[in.picture] = GoldenLcd(b, in.picture);
                        }
                    }
                });
            }
        };
        EXPECT_EQ(run_.Run(options, {schedule}).stop, board::StopReason::kReturned);
    }

    TempFolder disk_;
    SystemRun run_;
    InfraredRemote* remote_ = nullptr;
    std::map<std::string, std::string> pictures_, goldens_;
};

TEST_F(LearningTest, TwentyEightStepsWithASkipAndAButtonLearntBeforeEndInTheSettingsFile) {
    std::vector<Input> in = {Picture(150 * kMillisecond, "learn_step1")};
    Time t = 200 * kMillisecond;
    auto press = [&](int button) {
        in.push_back(Press(t, button));
        t += 300 * kMillisecond;
    };
    auto picture = [&](const std::string& name) {
        in.push_back(Picture(t - 50 * kMillisecond, name));
    };
    press(Button("PLAY"));
    press(Button("STOP"));
    picture("step3_before");
    press(Button("PLAY")); // learnt in step 1: its key, which the dialog drops
    picture("step3_after");
    for (const char* name : {"PAUSE", "PREV", "NEXT", "FAST_REWIND", "FAST_FORWARD"}) {
        press(Button(name));
    }
    picture("learn_step8");
    press(Button("NEXT")); // skips "0"
    picture("step9");
    for (int b = Button("1"); b < board::kRemoteButtons; ++b) {
        press(b);
    }
    Run("nec", in);

    EXPECT_EQ(goldens_["learn_step1"], "");
    EXPECT_EQ(goldens_["learn_step8"], "");
    EXPECT_EQ(pictures_["step3_before"], pictures_["step3_after"]);
    EXPECT_NE(pictures_["step3_after"], pictures_["learn_step8"]);
    EXPECT_NE(pictures_["step9"], pictures_["learn_step8"]);
    // The hint line shows from step 8 on only: the two pictures differ in the last rows.
    EXPECT_EQ(pictures_["learn_step1"].substr(24 * 123).find('#'), std::string::npos);
    EXPECT_NE(pictures_["learn_step8"].substr(24 * 123).find('#'), std::string::npos);

    // New keys go to the front of their section: the file lists them in reverse storing order.
    const char* const fileOrder[] = {"BASS_BOOST", "POWER",    "MUTE",
                                     "BAL_RIGHT",  "BAL_LEFT", "PITCH_DOWN",
                                     "PITCH_UP",   "DIMMER",   "9",
                                     "8",          "7",        "6",
                                     "5",          "4",        "3",
                                     "2",          "1",        "0",
                                     "PAUSE",      "REPEAT",   "VOL_DOWN",
                                     "VOL_UP",     "STOP",     "PLAY",
                                     "PREV",       "NEXT",     "FAST_FORWARD",
                                     "FAST_REWIND"};
    std::string expected =
        "[SETTINGS]\r\nVOLUME=75\r\nBASS_BOOST=0\r\nBALANCE=0\r\nBRIGHTNESS=100\r\n[RC_KEYS]\r\n";
    for (const char* name : fileOrder) {
        char line[64];
        uint32_t code = std::string(name) == "0" ? 0 : LearntCode("nec", Button(name));
        std::snprintf(line, sizeof line, "%s=0x%x\r\n", name, code);
        expected += line;
    }
    EXPECT_EQ(disk_.Read("QARVO.INI"), expected);
    const std::string out = run_->ConsoleOut();
    EXPECT_NE(out.find(" bytes\nInitializing RC ...\n\nClosing application...\n"),
              std::string::npos)
        << out;
}

TEST_F(LearningTest, AConsoleKeyEndsTheDialogWithNothingStoredAndTheNextStartAsksAgain) {
    // An RC-5 remote whose first press carries toggle 0: taken for a held button, not learnt.
    std::vector<Input> in = {Picture(150 * kMillisecond, "learn_step1"),
                             Press(200 * kMillisecond, Button("PLAY")),
                             Picture(450 * kMillisecond, "after_first_press")};
    Time t = 500 * kMillisecond;
    for (int b = 0; b < 9; ++b) { // steps 1 to 9
        in.push_back(Press(t, b));
        t += 300 * kMillisecond;
    }
    in.push_back(Picture(t - 50 * kMillisecond, "step10"));
    in.push_back(Key(t, 'x'));
    in.push_back(Press(t + 300 * kMillisecond, Button("VOL_UP"))); // after the dialog: not learnt
    Run("rc5", in, false);
    EXPECT_EQ(goldens_["learn_step1"], "");
    EXPECT_EQ(pictures_["after_first_press"], pictures_["learn_step1"]);
    EXPECT_NE(pictures_["step10"], pictures_["learn_step1"]);
    EXPECT_EQ(disk_.Read("QARVO.INI"),
              "[SETTINGS]\r\nVOLUME=75\r\nBASS_BOOST=0\r\nBALANCE=0\r\nBRIGHTNESS=100\r\n");
    EXPECT_EQ(run_->Board().Con().KeyWaiting(), true); // the key stays unread

    // The next start shows the dialog from its first step.
    Run("rc5", {Picture(150 * kMillisecond, "again"), Key(200 * kMillisecond, 'x')});
    EXPECT_EQ(pictures_["again"], pictures_["learn_step1"]);
}
