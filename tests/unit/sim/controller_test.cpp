// The front-end core without any toolkit: keys to presses (queued as the remote sends them),
// the key map of the remote in hand, notices and their lifetimes, the device's power, the
// learning dialog's notes; on the jukebox's demo disk, driven from board events as a shell
// drives it from its service.
#include "sim/frontend/core/Controller.h"

#include "sim/frontend/core/GlassText.h"
#include "sim/frontend/core/Session.h"

#include "support/DemoDisk.h"

#include "board/devices/IrReceiver.h"
#include "board/remote/BuiltInRemotes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using board::kMillisecond;
using board::kSecond;
using sim::Controller;
using sim::Key;
using sim::NamedKey;

namespace {

// The host's clock as a test sets it.
class TestClock : public sim::HostClock {
public:
    TimePoint Now() override { return now; }
    void Sleep(TimePoint until, const std::vector<int>&) override { now = until; }
    TimePoint now{};
};

Controller::Options On(TestClock& clock) {
    Controller::Options o;
    o.clock = &clock;
    return o;
}

// The glass's lines of text now.
std::vector<std::string> Lines(board::Board& b) {
    std::vector<std::string> out;
    for (const sim::GlassLine& l : sim::ReadGlass(*sim::FindLcd(b))) {
        out.push_back(l.text);
    }
    return out;
}

bool Says(const std::vector<std::string>& notices, const std::string& part) {
    for (const std::string& n : notices) {
        if (n.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(Controller, NoticesLiveTheirTimeAndNoneHidesAnother) {
    TestClock clock;
    Controller c(On(clock));
    c.Notice("first");
    clock.now += std::chrono::seconds(1);
    c.Notice("second");
    c.Notice("sound: lost", std::chrono::seconds(10), "sound");
    clock.now += std::chrono::seconds(1);
    c.Notice("first"); // the same words again live on from now, shown once
    EXPECT_EQ(c.Notices(), (std::vector<std::string>{"second", "sound: lost", "first"}));
    c.Notice("sound: back", Controller::kNoticeFor, "sound"); // a key replaces its own
    EXPECT_EQ(c.Notices(), (std::vector<std::string>{"second", "first", "sound: back"}));
    EXPECT_EQ(c.NextService(clock.now), clock.now + std::chrono::seconds(3));
    clock.now += std::chrono::seconds(3);
    c.Service(clock.now);
    EXPECT_EQ(c.Notices(), (std::vector<std::string>{"first", "sound: back"}));
    clock.now += std::chrono::seconds(1);
    c.Service(clock.now);
    EXPECT_TRUE(c.Notices().empty());
}

TEST(Controller, WhileOffPowerSwitchesOnAndQQuits) {
    TestClock clock;
    Controller c(On(clock));
    EXPECT_EQ(c.PowerState(), sim::Power::kOff);
    c.OnKey(Key::Char(U'p'));
    EXPECT_TRUE(Says(c.Notices(), "the jukebox is off")) << c.Notices().size();
    EXPECT_FALSE(c.SwitchOnAsked());
    c.OnKey(Key::Char(U'o'));
    EXPECT_TRUE(c.SwitchOnAsked());
    c.OnKey(Key::Char(U'q'));
    EXPECT_TRUE(c.QuitAsked());
}

TEST(Controller, TheHelpLineFitsInWholeWords) {
    const std::string full = Controller::HelpLine(1000);
    for (int width = 0; width <= 120; ++width) {
        const std::string line = Controller::HelpLine(width);
        EXPECT_LE(line.size(), static_cast<size_t>(width));
        // Each part whole: the line ends where a part of the full or the brief line ends.
        if (!line.empty()) {
            EXPECT_TRUE(full.rfind(line, 0) == 0 || line.back() != ' ') << line;
        }
    }
    EXPECT_NE(Controller::HelpLine(80).find("q"), std::string::npos);
    EXPECT_GE(Controller::HelpLine(40).size(), 20u) << "a narrow line keeps the brief forms";
    EXPECT_EQ(sim::WrapWords("a few words to wrap", 8),
              (std::vector<std::string>{"a few", "words to", "wrap"}));
}

// Ten `-` typed at once are ten steps of the volume: the presses wait for the remote, which
// sends one frame at a time, instead of falling away.
TEST(Controller, KeysTypedFasterThanTheRemoteSendsAreQueued) {
    DemoDisk disk;
    TestClock clock;
    Controller c(On(clock));
    std::unique_ptr<sim::Session> session;
    int before = -1, shown = -1;
    uint64_t edges0 = 0, edges1 = 0, edges10 = 0;
    board::IrReceiver* receiver = nullptr;
    disk.Run("", 12, {}, [&](board::Board& b) {
        session = std::make_unique<sim::Session>(b);
        c.Attach(b, *session);
        receiver = b.Find<board::IrReceiver>(board::kIrReceiverName);
        // One press to see what a frame is, then ten at once; the shell's service every 20 ms,
        // which looks at the volume's box as a person would.
        for (board::Time t = 0; t < 12 * kSecond; t += 20 * kMillisecond) {
            b.Events().At(t, [&c, &clock, &b, &shown] {
                c.Service(clock.now);
                for (const std::string& l : Lines(b)) {
                    int v = 0;
                    if (std::sscanf(l.c_str(), "Volume: %d%%", &v) == 1) {
                        shown = v;
                    }
                }
            });
        }
        b.Events().At(2 * kSecond, [&] {
            edges0 = receiver->EdgeCount();
            c.OnKey(Key::Char(U'-'));
        });
        b.Events().At(3 * kSecond, [&] {
            edges1 = receiver->EdgeCount();
            before = shown;
            for (int i = 0; i < 10; ++i) {
                c.OnKey(Key::Char(U'-'));
            }
        });
        b.Events().At(9 * kSecond, [&] { edges10 = receiver->EdgeCount(); });
    });
    c.Detach();
    const uint64_t frame = edges1 - edges0;
    ASSERT_GT(frame, 0u);
    EXPECT_EQ(edges10 - edges1, 10 * frame);
    ASSERT_GE(before, 0) << "the box of the first press";
    EXPECT_GE(before - shown, 10) << "ten steps down: " << before << " to " << shown;
    EXPECT_EQ(c.PowerState(), sim::Power::kOff) << "the run ended: the device is off";
}

// The key map lists only the buttons of the remote in hand; a key of a button it lacks says so.
TEST(Controller, AFunctionTheRemoteLacksSaysSo) {
    DemoDisk disk;
    TestClock clock;
    Controller c(On(clock));
    std::unique_ptr<sim::Session> session;
    std::vector<std::string> map, notices;
    disk.Run(
        "", 3,
        [](sim::RunOptions& o) {
            o.board.remote = board::BuiltInDefinition("nec");
            o.board.remote.name = "short";
            o.board.remote.codes[static_cast<size_t>(board::RemoteButton("DIMMER"))].reset();
        },
        [&](board::Board& b) {
            session = std::make_unique<sim::Session>(b);
            c.Attach(b, *session);
            b.Events().At(2 * kSecond, [&] {
                c.OnKey(Key::Char(U'?'));
                map = c.KeyMapLines(200);
                c.OnKey(Key::Char(U'x')); // closes the map, nothing else
                c.OnKey(Key::Char(U'*'));
                notices = c.Notices();
            });
        });
    c.Detach();
    std::string all;
    for (const std::string& l : map) {
        all += l + "\n";
    }
    EXPECT_NE(all.find("The short remote's buttons"), std::string::npos) << all;
    EXPECT_EQ(all.find("DIMMER"), std::string::npos) << all;
    EXPECT_NE(all.find("+/Up VOL_UP"), std::string::npos) << all;
    EXPECT_NE(all.find("q quit"), std::string::npos) << all;
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "the short remote has no DIMMER button");
}

// POWER switches the device off (the firmware writes its settings); the controller says so and
// waits for the person. q while on quits: the firmware is asked to switch off first.
TEST(Controller, PowerSwitchesOffAndTheFrontEndWaits) {
    for (const char32_t key : {U'o', U'q'}) {
        DemoDisk disk;
        TestClock clock;
        Controller c(On(clock));
        std::unique_ptr<sim::Session> session;
        const sim::RunResult r = disk.Run("", 20, {}, [&](board::Board& b) {
            session = std::make_unique<sim::Session>(b);
            c.Attach(b, *session);
            b.Events().At(2 * kSecond, [&] { c.OnKey(Key::Char(key)); });
        });
        c.Detach();
        EXPECT_EQ(r.stop, board::StopReason::kReturned);
        EXPECT_NE(c.ConsoleText().find("Write A:\\QARVO.INI"), std::string::npos);
        if (key == U'o') {
            EXPECT_EQ(c.PowerState(), sim::Power::kOff);
            EXPECT_FALSE(c.QuitAsked());
            EXPECT_TRUE(Says(c.Notices(), "switched off")) << c.Notices().size();
            EXPECT_EQ(c.StatusParts().time, "off");
        } else {
            EXPECT_TRUE(c.QuitAsked());
        }
    }
}

// The remote's analysis shows while its learning dialog is on the glass.
TEST(Controller, TheRemotesNotesShowDuringItsLearningDialog) {
    DemoDisk disk;
    std::string ini = disk.Folder().Read("A/QARVO.INI");
    const size_t keys = ini.find("[RC_KEYS]");
    ASSERT_NE(keys, std::string::npos);
    disk.Folder().Write("A/QARVO.INI", ini.substr(0, keys)); // nothing learnt: the dialog
    TestClock clock;
    Controller::Options o = On(clock);
    o.remoteNotes = {"no button for DIMMER"};
    Controller c(o);
    std::unique_ptr<sim::Session> session;
    std::vector<std::string> during;
    disk.Run("", 4, {}, [&](board::Board& b) {
        session = std::make_unique<sim::Session>(b);
        c.Attach(b, *session);
        b.Events().At(3 * kSecond, [&] {
            c.Service(clock.now);
            during = c.Notices();
        });
    });
    EXPECT_TRUE(Says(during, "no button for DIMMER"));
    c.Detach();
    EXPECT_FALSE(Says(c.Notices(), "no button for DIMMER")) << "the dialog is gone";
}

// A press the learning dialog takes moves it on; one it ignores says why: a button learnt
// already, and one that sends what a learnt one sends.
TEST(Controller, APressTheLearningDialogIgnoresSaysWhy) {
    DemoDisk disk;
    std::string ini = disk.Folder().Read("A/QARVO.INI");
    disk.Folder().Write("A/QARVO.INI", ini.substr(0, ini.find("[RC_KEYS]")));
    TestClock clock;
    Controller c(On(clock));
    std::unique_ptr<sim::Session> session;
    std::vector<std::string> afterFirst, afterAgain, afterSame;
    disk.Run(
        "", 8,
        [](sim::RunOptions& o) {
            // A remote whose STOP sends what its PLAY sends.
            o.board.remote.codes[static_cast<size_t>(board::RemoteButton("STOP"))] =
                o.board.remote.codes[static_cast<size_t>(board::RemoteButton("PLAY"))];
        },
        [&](board::Board& b) {
            session = std::make_unique<sim::Session>(b);
            c.Attach(b, *session);
            for (board::Time t = 0; t < 8 * kSecond; t += 20 * kMillisecond) {
                b.Events().At(t, [&c, &clock] { c.Service(clock.now); });
            }
            b.Events().At(2 * kSecond, [&] { c.OnKey(Key::Char(U'p')); });
            b.Events().At(3 * kSecond, [&] {
                afterFirst = Lines(b);
                c.OnKey(Key::Char(U'p'));
            });
            b.Events().At(4500 * kMillisecond, [&] {
                afterAgain = c.Notices();
                c.OnKey(Key::Char(U's'));
            });
            b.Events().At(6 * kSecond, [&] { afterSame = c.Notices(); });
        });
    c.Detach();
    ASSERT_GE(afterFirst.size(), 3u);
    EXPECT_EQ(afterFirst[2], "[ STOP ]") << "PLAY was learnt";
    EXPECT_TRUE(Says(afterAgain, "PLAY is ignored: it was learnt already, for [ > ] (Play)"))
        << (afterAgain.empty() ? "" : afterAgain.back());
    EXPECT_TRUE(Says(afterSame, "STOP is ignored: it sends what PLAY sends, learnt for [ > ]"))
        << (afterSame.empty() ? "" : afterSame.back());
}

// The glass a front end gets is never a refresh half sent. Sampled every 200 us while NEXT
// moves the browser's selection down the list, the live LCD shows torn pictures while a refresh
// goes down its pages; what the controller hands out is always a picture that stood on the glass
// for a millisecond or more, and every such picture is handed out.
TEST(Controller, TheGlassHandedOutIsNeverARefreshHalfSent) {
    DemoDisk disk;
    TestClock clock;
    Controller c(On(clock));
    std::unique_ptr<sim::Session> session;
    std::vector<std::string> live, handed;
    constexpr board::Time kStep = 200 * board::kMicrosecond;
    std::string script = "wait 1\n";
    for (int i = 0; i < 6; ++i) {
        script += "press NEXT\nwait 0.2\n";
    }
    disk.Run(script, 3.5, {}, [&](board::Board& b) {
        session = std::make_unique<sim::Session>(b);
        c.Attach(b, *session);
        for (board::Time t = kSecond; t < 3 * kSecond; t += kStep) {
            b.Events().At(t, [&] {
                c.Service(clock.now);
                live.push_back(sim::LcdText(*sim::FindLcd(b)));
                handed.push_back(sim::LcdText(*c.Lcd()));
            });
        }
    });
    c.Detach();
    ASSERT_GT(live.size(), 1000u);
    // A picture stood when the next five samples (a millisecond) show it too.
    constexpr size_t kStood = 5;
    std::set<std::string> stood, seen;
    size_t torn = 0;
    for (size_t i = 0; i + kStood < live.size(); ++i) {
        bool stays = true;
        for (size_t j = 1; j <= kStood; ++j) {
            stays = stays && live[i + j] == live[i];
        }
        if (stays) {
            stood.insert(live[i]);
        } else if (live[i] != live[i + 1] && i > 0 && live[i] != live[i - 1]) {
            ++torn; // shown less than a sample's time: a refresh passing down its pages
        }
    }
    EXPECT_GT(torn, 5u) << "the live glass is torn while a refresh is sent";
    EXPECT_GE(stood.size(), 6u) << "each NEXT changes the glass";
    // (The first samples aside: before a quiet moment the controller had none to keep.)
    for (size_t i = 20; i + kStood < handed.size(); ++i) {
        EXPECT_EQ(stood.count(handed[i]), 1u) << "sample " << i << "\n" << handed[i];
        seen.insert(handed[i]);
        if (HasFailure()) {
            break;
        }
    }
    // Every whole picture reached the front end (the last, still standing at the end, aside).
    size_t missed = 0;
    for (const std::string& p : stood) {
        missed += seen.count(p) == 0 ? 1 : 0;
    }
    EXPECT_LE(missed, 1u);
}
