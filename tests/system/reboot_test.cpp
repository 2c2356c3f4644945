// Two boots in one process, as the window's power-cycle makes them: the firmware's cold start sets
// every module's state afresh, so a boot after a run that was cut off in the middle of things
// (a track playing, a button held, a key in the queue, a list loaded, the repeat mode changed)
// starts and runs exactly as a first boot does.
#include "support/DemoDisk.h"

#include "sim/frontend/core/Pictures.h"
#include "src/app/player.h"
#include "src/lib/keys/keyqueue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a boot on a fresh copy of the demo disk shows and says after 2.5 s with the browser up.
struct Boot {
    board::StopReason stop;
    std::string console, lcd;
};

Boot BootAndBrowse() {
    DemoDisk demo;
    Boot boot;
    boot.stop = demo.Run("wait 1\npress NEXT\n", 2.5).stop;
    boot.console = demo.Runner().ConsoleText();
    boot.lcd = sim::LcdText(demo.Runner().Board());
    return boot;
}

} // namespace

TEST(Reboot, ABootAfterARunCutOffMidwayStartsAsAFirstBootDoes) {
    const Boot first = BootAndBrowse();
    ASSERT_EQ(first.stop, board::StopReason::kTimeLimit);
    ASSERT_NE(first.console.find("Initializing RC ..."), std::string::npos) << first.console;

    {
        // Cut off while a track plays, VOL_UP is held and a DIMMER press waits behind it.
        DemoDisk demo;
        EXPECT_EQ(demo.Run("wait 0.5\npress PLAY\nwait 1\npress REPEAT\npress REPEAT\nwait 0.5\n"
                           "hold VOL_UP 5\npress DIMMER\n",
                           3)
                      .stop,
                  board::StopReason::kTimeLimit);
        EXPECT_EQ(repeatMode, REPEAT_ALL); // the player took REPEAT twice: a track was playing
    }
    // And a key decoded just before the end that nobody took: on its own it would switch the
    // next boot off as soon as the browser looks at the queue.
    // (Push needs a board for its interrupt masking; none runs between the boots.)
    keyQueue.keys[(keyQueue.head + keyQueue.count) % KEY_QUEUE_SIZE] = VK_POWER;
    keyQueue.count = static_cast<int16_t>(keyQueue.count + 1);

    const Boot second = BootAndBrowse();
    EXPECT_EQ(second.stop, board::StopReason::kTimeLimit);
    EXPECT_EQ(second.console, first.console);
    EXPECT_EQ(second.lcd, first.lcd);
}
