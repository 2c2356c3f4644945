// The headless runner's script: waits, console keys, remote buttons, captures, noise, comments,
// and the errors that name a line.
#include "sim/run/Script.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

using board::kMillisecond;
using board::kSecond;

TEST(Script, WaitsAddUpAndKeysTakeTheirNames) {
    sim::Script script;
    std::string error;
    ASSERT_TRUE(sim::ParseScript("# a comment\r\n"
                                 "\n"
                                 "   \t\n"
                                 "key a\n"
                                 "wait 1.5\r\n"
                                 "key ESC\n"
                                 "  wait   0.25  \n"
                                 "key ENTER\n"
                                 "key SPACE\n"
                                 "key #\n"
                                 "wait 0\n",
                                 &script, &error))
        << error;
    struct Step {
        board::Time at;
        int key;
        int line;
    };
    const Step expected[] = {{0, 'a', 4},
                             {1500 * kMillisecond, 27, 6},
                             {1750 * kMillisecond, 13, 8},
                             {1750 * kMillisecond, ' ', 9},
                             {1750 * kMillisecond, '#', 10}};
    ASSERT_EQ(script.steps.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(script.steps[i].kind, sim::ScriptStep::kKey) << i;
        EXPECT_EQ(script.steps[i].at, expected[i].at) << i;
        EXPECT_EQ(script.steps[i].key, expected[i].key) << i;
        EXPECT_EQ(script.steps[i].line, expected[i].line) << i;
    }
    EXPECT_EQ(script.end, 1750 * kMillisecond);
}

TEST(Script, BadLinesAreErrorsNamingTheLine) {
    std::string manyLongWaits;
    for (int i = 0; i < 1000; ++i) {
        manyLongWaits += "wait 10000000\n"; // 1000 x 10^7 s: past the 64-bit nanosecond clock
    }
    struct Case {
        std::string text;
        std::string start; // of the error
    };
    const Case cases[] = {
        {"wait 1\nwait -1\n", "line 2: "}, {"wait soon\n", "line 1: "}, {"wait 1s\n", "line 1: "},
        {"wait inf\n", "line 1: "},        {"wait 1 2\n", "line 1: "},  {"\n\nkey\n", "line 3: "},
        {"key ESCAPE\n", "line 1: "},      {"key ab\n", "line 1: "},    {"press\n", "line 1: "},
        {manyLongWaits, "line 923: "},
    };
    for (const Case& c : cases) {
        sim::Script script;
        std::string error;
        EXPECT_FALSE(sim::ParseScript(c.text, &script, &error)) << c.text.substr(0, 40);
        EXPECT_EQ(error.rfind(c.start, 0), 0u) << error;
    }
}

// A picture is written as NAME.png and NAME.txt in the shots folder: no name may lead out of it.
TEST(Script, PictureNamesStayInTheShotsFolder) {
    for (const std::string& name :
         std::vector<std::string>{"start", "step-2_b", "a..b", "v1.09", std::string(64, 'n')}) {
        sim::Script script;
        std::string error;
        EXPECT_TRUE(sim::ParseScript("shot " + name + "\n", &script, &error)) << error;
    }
    for (const std::string& name :
         std::vector<std::string>{"../../x", "..", ".hidden", "/tmp/x", "a/b", "a\\b", "C:x",
                                  "x\x1B[2J", std::string(65, 'n')}) {
        sim::Script script;
        std::string error;
        EXPECT_FALSE(sim::ParseScript("shot " + name + "\n", &script, &error)) << name;
        EXPECT_EQ(error.find('\x1B'), std::string::npos) << error;
    }
}

TEST(Script, RemoteStepsTakeButtonsSecondsAndCapturesFromTheScriptsFolder) {
    TempFolder dir;
    dir.Write("frame.mode2", "space 50000\npulse 9000\nspace 4500\npulse 560\n");
    dir.Write("script.txt", "press PLAY\n"
                            "wait 1\n"
                            "hold VOL_UP 2.5\n"
                            "noise 0.2\n"
                            "ir frame.mode2\n"
                            "press 0\n");
    sim::Script script;
    std::string error;
    ASSERT_TRUE(sim::LoadScript((dir / "script.txt").string(), &script, &error)) << error;
    ASSERT_EQ(script.steps.size(), 5u);
    using K = sim::ScriptStep;
    const auto& st = script.steps;
    EXPECT_EQ(st[0].kind, K::kPress);
    EXPECT_EQ(st[0].button, 0);
    EXPECT_EQ(st[0].at, 0);
    EXPECT_EQ(st[1].kind, K::kHold);
    EXPECT_EQ(st[1].button, 17);
    EXPECT_EQ(st[1].length, 2500 * kMillisecond);
    EXPECT_EQ(st[1].at, kSecond);
    EXPECT_EQ(st[2].kind, K::kNoise);
    EXPECT_EQ(st[2].length, 200 * kMillisecond);
    EXPECT_EQ(st[3].kind, K::kIr);
    EXPECT_EQ(st[3].timings, (std::vector<board::Time>{9000000, 4500000, 560000}));
    EXPECT_EQ(st[4].kind, K::kPress);
    EXPECT_EQ(st[4].button, 7);
    EXPECT_EQ(script.end, kSecond); // a hold or noise does not move the script's time
}

TEST(Script, UnknownButtonsAndBadCapturesAreErrorsBeforeTheRun) {
    TempFolder dir;
    dir.Write("bad.mode2", "pulse 100\nspace 12ms\n");
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"wait 1\npress Play\n", "line 2: 'Play' is no remote button (PLAY STOP PAUSE"},
        {"hold PLAY\n", "line 1: 'hold' needs a button and a number of seconds"},
        {"hold PLAY long\n", "line 1: 'long' is no number of seconds"},
        {"hold PLAY 1 2\n", "line 1: unexpected '2' after 'hold PLAY 1'"},
        {"noise -1\n", "line 1: '-1' is no number of seconds"},
        {"press STOP PLAY\n", "line 1: unexpected 'PLAY' after 'press STOP'"},
        {"\nir missing.mode2\n", "line 2: " + (dir / "missing.mode2").string() + ": no such file"},
        {"ir bad.mode2\n",
         "line 1: " + (dir / "bad.mode2").string() + ": line 2: '12ms' is no duration"},
    };
    for (const Case& c : cases) {
        sim::Script script;
        std::string error;
        EXPECT_FALSE(sim::ParseScript(c.text, &script, &error, dir.Path())) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}
