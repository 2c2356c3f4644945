// Which front end a run of the qarvo program gets, and at which pace: the --ui and --pace
// options, filled in where the command line leaves them open.
//
//   - --headless is --ui none --pace fast.
//   - Without --ui: the terminal when standard input and output are one, else none.
//   - Without --pace: real time for the terminal, the window and the web page; for none, fast when
//   the run
//     has an end of its own (--until or --script), else real time, since a run without an end
//     or a front end would only spin a core. A run that fell back to none for want of a
//     terminal says so (`note`).
//   - Live sound goes with real-time pace (unless --no-sound), whatever the front end.
//   - Without --sound-threads: one thread decodes the sound at real-time pace (a frame is due
//     only when it has played, and one thread decodes far faster than that); at fast pace as
//     many as the cores allow, so that tracks are decoded side by side.
#pragma once

#include "sim/run/Pacer.h"

#include <optional>
#include <string>

namespace sim {

enum class Ui { kTerminal, kWindow, kWeb, kNone };

// The option's words: "terminal", "window", "web", "none"; "realtime", "fast".
const char* UiName(Ui ui);
std::optional<Ui> UiByName(const std::string& name);
std::optional<Pace> PaceByName(const std::string& name);

struct FrontEndAsked {
    std::optional<Ui> ui;
    std::optional<Pace> pace;
    bool headless = false;
    bool noSound = false;
    bool hasEnd = false; // --until or --script
    std::optional<int> soundThreads;
};

struct FrontEndChoice {
    Ui ui = Ui::kNone;
    Pace pace = Pace::kFast;
    bool liveSound = false;
    int soundThreads = 0; // threads that decode the sound
    std::string note;     // what the program says on the error stream before the run (or empty)
    std::string error;    // a choice that cannot be had (the program refuses the command line)
};

FrontEndChoice ChooseFrontEnd(const FrontEndAsked& asked, bool terminalAvailable);

} // namespace sim
