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

#include <filesystem>
#include <string>
#include <vector>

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

// From power-on to the list on the glass, the browser's first sleep: the boot's reading of the
// settings and the font, the decoder's start-up over SCI, the folder's scan and the first screen,
// at the chip's pace a fraction of a second (and no longer the few milliseconds of free work).
TEST(Pace, BootToTheListTakesAFractionOfASecond) {
    DemoDisk disk;
    disk.Run("", 2, [](sim::RunOptions& options) { options.recordServices = true; });
    Time firstSleep = board::kNever;
    for (const board::ServiceCall& call : disk.Runner().Board().ServiceCalls()) {
        if (call.number == 0xAD && CPU_HighByte(call.in.ax) == 0x00) { // the kernel's sleep
            firstSleep = call.time;
            break;
        }
    }
    ASSERT_NE(firstSleep, board::kNever);
    RecordProperty("boot_to_list_ms", std::to_string(board::ToSeconds(firstSleep) * 1000));
    std::printf("boot to the list: %.1f ms of virtual time\n", board::ToSeconds(firstSleep) * 1000);
    EXPECT_GE(firstSleep, 50 * board::kMillisecond);
    EXPECT_LE(firstSleep, 500 * board::kMillisecond);
}

// A title wider than the glass scrolls a pixel a pass of the player, to its end and back: two
// pictures a second apart, early in the track, show it that many passes further on.
TEST(Pace, ALongTitleScrollsAtThePlayersPace) {
    DemoDisk disk;
    const auto many = disk / "C/MUSIC/MANY";
    std::filesystem::create_directories(many);
    std::string track = disk.Folder().Read("C/MUSIC/MORNING.MP3");
    ASSERT_EQ(track.compare(track.size() - 128, 3, "TAG"), 0);
    track.replace(track.size() - 125, 30, "MAMMOTH WOMBAT WARMTH MEMORIAL"); // its ID3v1 title
    disk.Folder().Write("C/MUSIC/MANY/T01.MP3", track);
    disk.AddSettings("AUTOPLAY=C:\\MUSIC\\MANY\r\n");
    disk.Run("wait 1\nshot early\nwait 1\nshot later\n", 3);
    // The title's rows (8 to 12 of the glass), each 122 pixels and a line feed.
    const auto rows = [&](const char* shot) {
        const std::string glass = disk.Folder().Read(std::string("shots/") + shot + ".txt");
        std::vector<std::string> out;
        for (int y = 7; y < 12; ++y) {
            out.push_back(glass.substr(static_cast<size_t>(y) * 123, 122));
        }
        return out;
    };
    const std::vector<std::string> early = rows("early"), later = rows("later");
    // How far the later picture's title lies left of the earlier one's.
    const auto movedBy = [&](int s) {
        for (size_t y = 0; y < early.size(); ++y) {
            if (later[y].substr(0, static_cast<size_t>(122 - s)) != early[y].substr(s)) {
                return false;
            }
        }
        return true;
    };
    int shift = 0;
    for (int s = 1; s < 40 && shift == 0; ++s) {
        shift = movedBy(s) ? s : 0;
    }
    ASSERT_GT(shift, 0) << "the title did not scroll left:\n" << early[0] << "\n" << later[0];
    RecordProperty("title_pixels_a_second", std::to_string(shift));
    std::printf("the title scrolls %d pixels a virtual second\n", shift);
    // A pass here also draws the thirty wide capitals, the widest title a tag holds.
    EXPECT_GE(shift, 5);
    EXPECT_LE(shift, 9);
}
