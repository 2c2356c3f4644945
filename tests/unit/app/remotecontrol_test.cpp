// The remote-control object with learnt codes in the settings: what it loads, what it prints,
// and the timer-1 vector it puts back.
#include "support/BoardTest.h"
#include "support/RemoteCodes.h"

#include "board/remote/InfraredRemote.h"
#include "src/app/remotecontrol.h"
#include "src/lib/keys/keyqueue.h"
#include "src/platform/services.h"
#include "src/remote/ircapture.h"
#include "src/settings/settings.h"

#include <cstring>
#include <vector>

class RemoteControlTest : public BoardTest {};

TEST_F(RemoteControlTest, ASectionWithOnlySomeKeysMakesOnlyThoseButtonsWork) {
    board::BoardConfig config;
    config.remote = board::BuiltInDefinition("nec");
    Build(config);
    auto* remote = B().Find<board::InfraredRemote>(board::kRemoteName);
    auto nec = [&](const char* name) { return LearntCode("nec", board::RemoteButton(name)); };
    std::memset(&keyQueue, 0, sizeof keyQueue);
    std::memset(learnedCodes, 0xFF, sizeof learnedCodes); // whatever came before

    SettingsFile file;
    settings = &file;
    file.SetHex("RC_KEYS", "PLAY", nec("PLAY"));
    file.SetHex("RC_KEYS", "STOP", 0);                         // skipped when it was learnt
    file.SetHex("RC_KEYS", "PAUSE", nec("PAUSE") | IR_REPEAT); // can never match
    const char* pressed[] = {"STOP", "PAUSE", "NEXT", "PLAY"};
    for (int i = 0; i < 4; ++i) {
        B().Events().At((100 + 300 * i) * board::kMillisecond, "press",
                        [=] { remote->Press(board::RemoteButton(pressed[i])); });
    }
    const CPU_HANDLER before = B().Vector(0x12);
    std::vector<int16_t> keys;
    Fw([&] {
        RemoteControl rc;
        rc.Init();
        EXPECT_EQ(learnedCodes[VK_PLAY], nec("PLAY"));
        for (int16_t key = VK_STOP; key <= VK_COUNT; ++key) {
            EXPECT_EQ(learnedCodes[key], key == VK_PAUSE ? nec("PAUSE") | IR_REPEAT : 0u) << key;
        }
        RTOS_Sleep(1500);
        while (keyQueue.Count() > 0) {
            keys.push_back(keyQueue.Pop());
        }
    });
    settings = nullptr;
    EXPECT_EQ(keys, std::vector<int16_t>{VK_PLAY});
    EXPECT_EQ(B().Con().Text(board::Console::kOut), "Initializing RC ...\nRC closed.\n");
    EXPECT_EQ(B().Vector(0x12), before);
}
