// The firmware's loops at the pace the chip would take them: each pass draws its screen and
// refreshes the LCD once, so the refreshes a virtual second are the passes a second (and, in the
// player, the title's scrolling in pixels a second). Each lies within a band around what the
// processor's estimated work gives: a firmware whose work cost nothing would race, a runaway
// cost would crawl.
#include "support/DemoDisk.h"
#include "support/ProgramFolder.h"
#include "support/SystemRun.h"
#include "support/TempFolder.h"

#include "src/lib/video/sed1520.h"

#include <gtest/gtest.h>

#include <string>

using board::Seconds;
using board::Time;

namespace {

// From `from` to `to`: the LCD refreshes (the first page set on the left controller), a second.
double RefreshesASecond(board::Board& b, Time from, Time to) {
    int n = 0;
    for (const board::PortAccess& a : b.Io().Trace()) {
        if (a.write && a.port == LCD_LEFT_COMMAND && a.value == 0xB8 && a.time >= from &&
            a.time < to) {
            ++n;
        }
    }
    return n / board::ToSeconds(to - from);
}

// Every access traced (the program's default leaves the trace off, for speed).
void Traced(sim::RunOptions& options) {
    options.traceBus = true;
}

} // namespace

TEST(Pace, TheLoopsPassesASecondLieInTheirBands) {
    struct Case {
        const char* state;
        double low, high;
    };
    const Case learning{"the learning dialog", 50, 120};
    const Case browser{"the browser, idle", 6, 9.5};
    const Case player{"a track playing", 6, 9.5};
    const auto check = [](const Case& c, double passes) {
        RecordProperty(std::string(c.state), std::to_string(passes));
        std::printf("%s: %.1f passes a virtual second\n", c.state, passes);
        EXPECT_GE(passes, c.low) << c.state;
        EXPECT_LE(passes, c.high) << c.state;
    };

    {
        TempFolder folder;
        LayProgramFolder(folder.Path());
        sim::RunOptions options = SystemRun::Options({{'A', folder.Path()}}, 4);
        options.args = {"/wr"}; // no remote learnt: the dialog asks for the first key
        options.traceBus = true;
        SystemRun run;
        run.Run(options);
        check(learning, RefreshesASecond(run->Board(), Seconds(1), Seconds(3)));
    }
    {
        DemoDisk disk;
        disk.Run("", 4, Traced);
        check(browser, RefreshesASecond(disk.Runner().Board(), Seconds(1), Seconds(3)));
    }
    {
        DemoDisk disk;
        disk.AddSettings("AUTOPLAY=C:\\MUSIC\\AMBIENT\\NIGHT\r\n"); // MOON, 9 s
        disk.Run("", 6, Traced);
        check(player, RefreshesASecond(disk.Runner().Board(), Seconds(2), Seconds(5)));
    }
}
