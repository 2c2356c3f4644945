// Which front end, pace and decoding threads a run gets from --ui, --pace, --headless, --no-sound
// and --sound-threads, with and without a terminal.
#include "board/sound/SoundPipeline.h"
#include "sim/run/FrontEnd.h"

#include <gtest/gtest.h>

using sim::Pace;
using sim::Ui;

TEST(FrontEnd, ChoiceOfUiAndPace) {
    struct Case {
        const char* what;
        sim::FrontEndAsked asked;
        bool terminal;
        Ui ui;
        Pace pace;
        bool sound, note;
    };
    auto asked = [](std::optional<Ui> ui, std::optional<Pace> pace, bool headless = false,
                    bool noSound = false, bool hasEnd = false) {
        return sim::FrontEndAsked{ui, pace, headless, noSound, hasEnd, {}};
    };
    const Case cases[] = {
        {"in a terminal", asked({}, {}), true, Ui::kTerminal, Pace::kRealTime, true, false},
        {"--no-sound", asked({}, {}, false, true), true, Ui::kTerminal, Pace::kRealTime, false,
         false},
        {"--headless", asked({}, {}, true), true, Ui::kNone, Pace::kFast, false, false},
        {"a script in a terminal", asked({}, {}, false, false, true), true, Ui::kTerminal,
         Pace::kRealTime, true, false},
        {"the terminal at fast pace", asked({}, Pace::kFast), true, Ui::kTerminal, Pace::kFast,
         false, false},
        {"no terminal, --until", asked({}, {}, false, false, true), false, Ui::kNone, Pace::kFast,
         false, false},
        // Without an end nor a front end the run goes at the wall clock's pace, and says so.
        {"no terminal, no end", asked({}, {}), false, Ui::kNone, Pace::kRealTime, true, true},
        {"--ui none", asked(Ui::kNone, {}), true, Ui::kNone, Pace::kRealTime, true, false},
        {"--ui none --pace realtime with an end",
         asked(Ui::kNone, Pace::kRealTime, false, false, true), true, Ui::kNone, Pace::kRealTime,
         true, false},
        {"--ui window", asked(Ui::kWindow, {}), false, Ui::kWindow, Pace::kRealTime, true, false},
    };
    for (const Case& c : cases) {
        const sim::FrontEndChoice got = sim::ChooseFrontEnd(c.asked, c.terminal);
        EXPECT_TRUE(got.error.empty()) << c.what;
        EXPECT_EQ(got.ui, c.ui) << c.what;
        EXPECT_EQ(got.pace, c.pace) << c.what;
        EXPECT_EQ(got.liveSound, c.sound) << c.what;
        EXPECT_EQ(!got.note.empty(), c.note) << c.what;
    }
    EXPECT_NE(sim::ChooseFrontEnd(asked(Ui::kTerminal, {}), false).error.find("no terminal"),
              std::string::npos);
}

// One thread decodes the sound where it is due as it plays; a fast run decodes tracks side by
// side on the cores; --sound-threads holds at either pace.
TEST(FrontEnd, SoundThreadsFollowThePace) {
    const int cores = board::SoundPipeline::MachineThreads();
    struct Case {
        const char* what;
        std::optional<Pace> pace;
        bool headless;
        std::optional<int> asked;
        int threads;
    };
    const Case cases[] = {
        {"real-time", Pace::kRealTime, false, {}, 1},
        {"fast", Pace::kFast, false, {}, cores},
        {"--headless", {}, true, {}, cores},
        {"real-time, --sound-threads 3", Pace::kRealTime, false, 3, 3},
        {"--headless --sound-threads 0", {}, true, 0, 0},
    };
    for (const Case& c : cases) {
        sim::FrontEndAsked asked;
        asked.pace = c.pace;
        asked.headless = c.headless;
        asked.soundThreads = c.asked;
        EXPECT_EQ(sim::ChooseFrontEnd(asked, false).soundThreads, c.threads) << c.what;
    }
}
