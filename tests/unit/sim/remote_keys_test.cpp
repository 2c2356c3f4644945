// The remote on a keyboard and on a drawn remote: every button has a key and a place, no key or
// place means two things, the terminal's own keys stay free, and the key map fits the width.
#include "sim/frontend/core/Buttons.h"
#include "sim/frontend/core/RemoteKeys.h"
#include "sim/frontend/terminal/TerminalLayout.h"

#include "board/remote/InfraredRemote.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using sim::Key;
using sim::NamedKey;

TEST(RemoteKeys, EveryButtonHasAKeyAndTheProgramKeepsItsOwn) {
    const sim::KeyBindings& table = sim::KeyMap();
    std::set<int> buttons;
    for (const sim::KeyBinding& b : table) {
        ASSERT_GE(b.button, 0) << sim::KeyLabel(b.key);
        buttons.insert(b.button);
        EXPECT_EQ(sim::FindBinding(table, b.key), &b) << sim::KeyLabel(b.key) << " twice";
    }
    EXPECT_EQ(buttons.size(), static_cast<size_t>(board::kRemoteButtons));
    // q quits, ? shows the map, : types a console key; Escape means nothing.
    for (Key free : {Key::Char(U'q'), Key::Char(U'?'), Key::Char(U':'), Key::Char(U'x'),
                     Key::Named(NamedKey::kEscape), Key::Named(NamedKey::kOther)}) {
        EXPECT_EQ(sim::FindBinding(table, free), nullptr) << sim::KeyLabel(free);
    }
}

TEST(RemoteKeys, LabelsAndTheDesktopsKeys) {
    EXPECT_EQ(sim::KeyLabel(Key::Char(U' ')), "Space");
    EXPECT_EQ(sim::KeyLabel(Key::Char(U'\x04')), "^D");
    EXPECT_EQ(sim::KeyLabel(Key::Char(U'\xF6')), "\xC3\xB6");
    EXPECT_EQ(sim::KeyLabel(Key::Named(NamedKey::kBackspace)), "Backspace");
    // The desktop's keys are in the one map: Enter plays, Backspace stops.
    EXPECT_EQ(sim::KeysOf(sim::KeyMap(), board::RemoteButton("PLAY")), "p/Enter");
    EXPECT_EQ(sim::KeysOf(sim::KeyMap(), board::RemoteButton("STOP")), "s/Backspace");
    EXPECT_EQ(sim::KeysOf(sim::KeyMap(), board::RemoteButton("VOL_UP")), "+/Up");
}

TEST(RemoteKeys, TheKeyMapShowsEachButtonOnceWithinTheWidth) {
    for (int width : {200, 80, 30, 5}) {
        const std::vector<std::string> lines = sim::KeyMapLines(sim::KeyMap(), width);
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
    // In the common 80 x 24 terminal the heading and the whole map fit the console pane, where
    // '?' shows them: no button is left out of sight.
    const sim::TerminalLayout common = sim::ChooseLayout(24, 80, true);
    EXPECT_LE(sim::KeyMapLines(sim::KeyMap(), 80).size() + 1,
              static_cast<size_t>(common.paneLines));
}

TEST(Buttons, EachButtonHasOneNameLabelAndPlaceOnTheGrid) {
    std::set<std::string> labels;
    for (int b = 0; b < board::kRemoteButtons; ++b) {
        const sim::ButtonInfo& info = sim::ButtonTable()[b];
        EXPECT_EQ(info.button, b);
        EXPECT_STREQ(info.name, board::kRemoteButtonNames[b]);
        EXPECT_TRUE(labels.insert(info.label).second) << info.label;
        EXPECT_LE(std::string(info.label).size(), 6u) << info.label;
        EXPECT_GE(info.span, 1);
        EXPECT_LE(info.column + info.span, sim::kRemoteColumns) << info.name;
        EXPECT_LT(info.row, sim::kRemoteRows) << info.name;
        for (int c = info.column; c < info.column + info.span; ++c) {
            EXPECT_EQ(sim::ButtonAt(info.row, c), &info) << info.name << " overlaps another";
        }
    }
    EXPECT_EQ(sim::ButtonAt(8, 0), nullptr);
    EXPECT_EQ(sim::ButtonAt(-1, 0), nullptr);
}
