// The remote on the terminal's keyboard: every button has a key, no key means two things, the
// console's own keys stay the console's, and the key map fits the terminal.
#include "sim/RemoteKeys.h"

#include "board/devices/InfraredRemote.h"

#include <gtest/gtest.h>

#include <set>

TEST(RemoteKeys, EveryButtonHasAKeyAndTheConsoleKeepsItsOwn) {
    std::set<std::pair<int, bool>> keys;
    std::set<int> buttons;
    for (const sim::RemoteKey& k : sim::RemoteKeys()) {
        EXPECT_TRUE(keys.insert({k.key, k.function}).second) << k.label << " twice";
        ASSERT_GE(k.button, 0) << k.label;
        buttons.insert(k.button);
        EXPECT_EQ(sim::FindRemoteKey(k.key, k.function), &k);
        // A function key's code is no character of that value (KEY_LEFT is not U+0104).
        if (k.function) {
            EXPECT_EQ(sim::FindRemoteKey(k.key, false), nullptr) << k.label;
        }
    }
    EXPECT_EQ(buttons.size(), static_cast<size_t>(board::kRemoteButtons));
    for (int console : {int{'q'}, int{'d'}, int{'\n'}, int{'\r'}, 27, int{'x'}, int{'?'}}) {
        EXPECT_EQ(sim::FindRemoteKey(console), nullptr) << console;
    }
}

TEST(RemoteKeys, TheKeyMapShowsEachButtonOnceWithinTheWidth) {
    for (int width : {200, 80, 30, 5}) {
        const std::vector<std::string> lines = sim::RemoteKeyMap(width);
        std::string all;
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), static_cast<size_t>(width)) << line;
            all += line + "\n";
        }
        if (width >= 30) {
            for (const char* name : board::kRemoteButtonNames) {
                EXPECT_NE(all.find(std::string(" ") + name), std::string::npos) << name;
            }
            EXPECT_NE(all.find("+/Up VOL_UP"), std::string::npos) << all;
        }
    }
    EXPECT_EQ(sim::RemoteKeyMap(80).size(), 7u); // 28 entries, 4 to a line
}
