// The session, the input policy every front end shares, driven from board events as a front end
// drives it from its pacer service: switching off and stopping at once, the type-ahead bound,
// a held button and Ctrl-C; and the whole jukebox switched off after a burst of keys.
#include "sim/frontend/core/Session.h"

#include "support/BoardTest.h"
#include "support/DemoDisk.h"

#include "board/devices/IrReceiver.h"
#include "board/remote/InfraredRemote.h"

#include <gtest/gtest.h>

#include <csignal>

using board::kMillisecond;
using board::kSecond;
using board::StopReason;

namespace {

class SessionTest : public BoardTest {
protected:
    // A firmware that never looks at its console: it only sleeps, for `length` at most.
    StopReason Deaf(board::Time length) {
        return Fw([this, length] {
            while (B().Now() < length) {
                B().Advance(100 * kMillisecond);
            }
        });
    }
};

} // namespace

TEST_F(SessionTest, SwitchingOffAsksTheFirmwareThenStopsItAtOnce) {
    sim::Session session(B());
    int waiting = -1, first = -1;
    B().Events().At(1 * kSecond, [&] {
        B().Con().PushKey('x');
        B().Con().PushKey('y');
        session.SwitchOff();
        waiting = static_cast<int>(B().Con().KeysWaiting());
        first = B().Con().TakeKey();
    });
    // Asked to switch off, a firmware that does not is stopped three seconds later.
    EXPECT_EQ(Deaf(60 * kSecond), StopReason::kQuit);
    EXPECT_EQ(B().Now(), 4 * kSecond);
    EXPECT_EQ(waiting, 1) << "the keys typed before are dropped";
    EXPECT_EQ(first, 27) << "Escape ends the browser and the player";
    EXPECT_NE(session.ForcedStop().find("had not switched off"), std::string::npos)
        << session.ForcedStop();
}

TEST_F(SessionTest, ASecondSwitchOffStopsAtOnce) {
    sim::Session session(B());
    B().Events().At(1 * kSecond, [&] { session.SwitchOff(); });
    B().Events().At(1500 * kMillisecond, [&] { session.SwitchOff(); });
    EXPECT_EQ(Deaf(60 * kSecond), StopReason::kQuit);
    EXPECT_EQ(B().Now(), 1500 * kMillisecond);
    EXPECT_NE(session.ForcedStop().find("settings are not written"), std::string::npos);
}

TEST_F(SessionTest, KeysBeyondTheTypeAheadFallAway) {
    sim::Session session(B());
    std::vector<sim::Session::Typed> typed;
    B().Events().At(kSecond, [&] {
        for (int i = 0; i < 6; ++i) {
            typed.push_back(session.TypeKey(U'd'));
        }
        typed.push_back(session.TypeKey(U'\u20AC')); // the euro sign: no Latin-1 character
        B().Con().TakeKey();
        typed.push_back(session.TypeKey(U'\xF6')); // room again for one, the ö of Latin-1
    });
    EXPECT_EQ(Deaf(2 * kSecond), StopReason::kReturned);
    using T = sim::Session::Typed;
    EXPECT_EQ(typed, (std::vector<T>{T::kTaken, T::kTaken, T::kTaken, T::kTaken, T::kDropped,
                                     T::kDropped, T::kNotLatin1, T::kTaken}));
    EXPECT_EQ(B().Con().KeysWaiting(), sim::Session::kTypeAhead);
    EXPECT_TRUE(session.ForcedStop().empty());
}

TEST_F(SessionTest, AHeldButtonRepeatsUntilReleased) {
    sim::Session session(B());
    auto* receiver = B().Find<board::IrReceiver>(board::kIrReceiverName);
    auto* remote = B().Find<board::InfraredRemote>(board::kRemoteName);
    ASSERT_NE(receiver, nullptr);
    uint64_t afterFirst = 0, atRelease = 0, later = 0;
    const int play = board::RemoteButton("PLAY");
    B().Events().At(kSecond, [&] { session.HoldDown(play); });
    B().Events().At(kSecond + 100 * kMillisecond, [&] { afterFirst = receiver->EdgeCount(); });
    B().Events().At(kSecond + 600 * kMillisecond, [&] {
        atRelease = receiver->EdgeCount();
        session.Release();
    });
    B().Events().At(3 * kSecond, [&] { later = receiver->EdgeCount(); });
    EXPECT_EQ(Deaf(4 * kSecond), StopReason::kReturned);
    // NEC: a frame, then a repeat frame (two marks, four edges) every 108 ms while held.
    EXPECT_GT(afterFirst, 0u);
    EXPECT_EQ(atRelease - afterFirst, 4u * 5);
    EXPECT_EQ(later, atRelease) << "no repeat after the release";
    EXPECT_TRUE(remote->Idle());
}

TEST_F(SessionTest, CtrlCStopsAtOnce) {
    sim::Session session(B());
    session.CatchInterrupt();
    B().Events().At(kSecond, [&] {
        std::raise(SIGINT);
        session.Service({});
    });
    EXPECT_EQ(Deaf(60 * kSecond), StopReason::kQuit);
    EXPECT_EQ(B().Now(), kSecond);
    EXPECT_NE(session.ForcedStop().find("Ctrl-C"), std::string::npos);
}

// A burst of console keys (a held key) and then the switch-off: the jukebox shuts down as it
// should and writes its settings, nothing is stopped at once.
TEST(Session, TheJukeboxSwitchesOffAfterABurstOfKeys) {
    DemoDisk disk;
    std::unique_ptr<sim::Session> session;
    const sim::RunResult r = disk.Run("", 30, {}, [&](board::Board& b) {
        session = std::make_unique<sim::Session>(b);
        b.Events().At(2 * kSecond, [&] {
            for (int i = 0; i < 60; ++i) {
                session->TypeKey(U'd');
            }
            session->SwitchOff();
        });
    });
    EXPECT_EQ(r.stop, StopReason::kReturned);
    EXPECT_LT(r.endTime, 5 * kSecond);
    EXPECT_TRUE(session->ForcedStop().empty()) << session->ForcedStop();
    EXPECT_NE(disk.Runner().ConsoleText().find("Write A:\\QARVO.INI"), std::string::npos);
}
