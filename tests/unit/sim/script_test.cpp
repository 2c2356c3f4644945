// The headless runner's script: waits, console keys, comments, and the errors that name a line.
#include "sim/Script.h"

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
        {"wait 1\nwait -1\n", "line 2: "}, {"wait soon\n", "line 1: "},
        {"wait 1s\n", "line 1: "},         {"wait inf\n", "line 1: "},
        {"wait 1 2\n", "line 1: "},        {"\n\nkey\n", "line 3: "},
        {"key ESCAPE\n", "line 1: "},      {"key ab\n", "line 1: "},
        {"press PLAY\n", "line 1: "},      {manyLongWaits, "line 923: "},
    };
    for (const Case& c : cases) {
        sim::Script script;
        std::string error;
        EXPECT_FALSE(sim::ParseScript(c.text, &script, &error)) << c.text.substr(0, 40);
        EXPECT_EQ(error.rfind(c.start, 0), 0u) << error;
    }
}
