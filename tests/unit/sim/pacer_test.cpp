// The real-time pacer on a host clock of the test's own: virtual time kept to the wall clock,
// a fresh start after the host fell behind, clients woken for input and serviced while the
// firmware is busy, and the fast pace that never sleeps.
#include "sim/run/Pacer.h"

#include "support/BoardTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using board::kMicrosecond;
using board::kMillisecond;
using board::kSecond;
using std::chrono::milliseconds;

namespace {

// A wall clock that moves only when the pacer sleeps (until the sleep's end, or until the next
// input of a descriptor that is slept on) or when the test moves it.
class FakeClock : public sim::HostClock {
public:
    TimePoint Now() override {
        ++reads;
        now += perRead;
        return now;
    }
    void Sleep(TimePoint until, const std::vector<int>& fds) override {
        ++sleeps;
        for (int fd : fds) {
            if (fd == inputFd && inputAt > now && inputAt < until) {
                until = inputAt;
            }
        }
        now = std::max(now, until);
    }
    TimePoint now{};
    std::chrono::nanoseconds perRead{0}; // host work per clock read
    int reads = 0, sleeps = 0;
    int inputFd = -1;
    TimePoint inputAt = TimePoint::max();
};

// A client that records its services; one with a deadline is content once serviced after it.
struct Client : sim::PacerClient {
    void Service(TimePoint now) override {
        serviced.push_back(now);
        if (now >= next) {
            next = TimePoint::max();
        }
    }
    int WakeFd() const override { return fd; }
    TimePoint NextService(TimePoint) const override { return next; }
    std::vector<TimePoint> serviced;
    int fd = -1;
    TimePoint next = TimePoint::max();
};

class PacerTest : public BoardTest {
protected:
    // The wall time since the clock's start.
    milliseconds Wall() const {
        return std::chrono::duration_cast<milliseconds>(clock_.now - FakeClock::TimePoint{});
    }
    FakeClock clock_;
};

} // namespace

TEST_F(PacerTest, VirtualTimeFollowsTheWallClock) {
    sim::Pacer pacer(B(), sim::Pace::kRealTime, clock_);
    std::vector<milliseconds> wallAt;
    Fw([&] {
        for (int i = 0; i < 10; ++i) {
            B().Advance(100 * kMillisecond); // a firmware asleep between passes
            wallAt.push_back(Wall());
        }
    });
    // Each jump ends when the wall clock has reached it (the first jump anchors the pace).
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(wallAt[i], milliseconds(100 * (i + 1))) << i;
    }
    EXPECT_EQ(pacer.Restarts(), 0);
}

TEST_F(PacerTest, ABusyFirmwareReadsTheClockOncePerFewMillisecondsAndWaitsOncePerStretch) {
    // A client that times live input keeps every check's wait; without one the run goes a
    // stretch ahead of the wall clock before it waits once.
    struct Timer : Client {
        bool timing = false;
        bool TimesInput() const override { return timing; }
    };
    for (bool timing : {false, true}) {
        FakeClock clock;
        sim::Pacer pacer(B(), sim::Pace::kRealTime, clock);
        Timer client;
        client.timing = timing;
        pacer.Add(&client);
        const board::Time from = B().Now();
        std::vector<board::Time> aheadAt; // virtual time ahead of the wall clock at each access
        Fw([&] {
            for (int i = 0; i < 100000; ++i) {
                B().Advance(kMicrosecond); // 100 ms of port accesses
                aheadAt.push_back(B().Now() - from - (clock.now - FakeClock::TimePoint{}).count());
            }
        });
        // A handful of reads for each 4 ms checked, not one per access.
        EXPECT_LE(clock.reads, 100) << timing;
        const board::Time most = *std::max_element(aheadAt.begin(), aheadAt.end());
        if (timing) {
            EXPECT_LE(most, sim::Pacer::kCheckEvery);
            EXPECT_GE(clock.sleeps, 24);
        } else {
            const board::Time runAhead =
                std::chrono::duration_cast<std::chrono::nanoseconds>(sim::Pacer::kRunAhead).count();
            EXPECT_LE(most, runAhead + sim::Pacer::kCheckEvery);
            EXPECT_GE(most, runAhead - sim::Pacer::kCheckEvery);
            EXPECT_LE(clock.sleeps, 6);
        }
    }
}

TEST_F(PacerTest, AFallenBehindRunStartsAfreshInsteadOfRacing) {
    sim::Pacer pacer(B(), sim::Pace::kRealTime, clock_);
    Fw([&] {
        B().Advance(100 * kMillisecond);
        clock_.now += std::chrono::seconds(5); // the host was suspended
        B().Advance(100 * kMillisecond);
        B().Advance(100 * kMillisecond);
    });
    EXPECT_EQ(pacer.Restarts(), 1);
    // From the restart on, the next jumps wait out their whole length again.
    EXPECT_EQ(Wall(), milliseconds(100 + 5000 + 100 + 100));
}

TEST_F(PacerTest, ClientsAreWokenByInputAndByTheirOwnDeadline) {
    sim::Pacer pacer(B(), sim::Pace::kRealTime, clock_);
    Client keys, window;
    keys.fd = 7;
    clock_.inputFd = 7;
    clock_.inputAt = FakeClock::TimePoint{} + milliseconds(130);
    window.next = FakeClock::TimePoint{} + milliseconds(60);
    pacer.Add(&keys);
    pacer.Add(&window);
    Fw([&] { B().Advance(200 * kMillisecond); }); // one long sleep of the firmware
    auto at = [](const std::vector<FakeClock::TimePoint>& v, int ms) {
        return std::count(v.begin(), v.end(), FakeClock::TimePoint{} + milliseconds(ms)) > 0;
    };
    EXPECT_TRUE(at(window.serviced, 60)) << "the window's deadline woke the pacer";
    EXPECT_TRUE(at(keys.serviced, 60)) << "every client is serviced at each wake-up";
    EXPECT_TRUE(at(keys.serviced, 130)) << "the key woke the pacer";
    EXPECT_EQ(keys.serviced.size(), 3u); // 60, 130 and the jump's end
    EXPECT_EQ(Wall(), milliseconds(200));
    // After the jump an input's time is the present.
    EXPECT_EQ(pacer.VirtualAt(FakeClock::TimePoint{} + milliseconds(130)), 200 * kMillisecond);
    // A removed client is not serviced.
    pacer.Remove(&window);
    Fw([&] { B().Advance(100 * kMillisecond); });
    EXPECT_EQ(window.serviced.size(), 3u);
    EXPECT_EQ(keys.serviced.size(), 4u);
}

TEST_F(PacerTest, AnInputDuringAJumpIsStampedWithItsVirtualTime) {
    sim::Pacer pacer(B(), sim::Pace::kRealTime, clock_);
    struct Stamper : Client {
        sim::Pacer* pacer = nullptr;
        std::vector<board::Time> stamps;
        void Service(TimePoint now) override { stamps.push_back(pacer->VirtualAt(now)); }
    } lirc;
    lirc.pacer = &pacer;
    lirc.fd = 3;
    clock_.inputFd = 3;
    clock_.inputAt = FakeClock::TimePoint{} + milliseconds(170);
    pacer.Add(&lirc);
    Fw([&] {
        B().Advance(100 * kMillisecond);
        B().Advance(100 * kMillisecond);
    });
    ASSERT_FALSE(lirc.stamps.empty());
    EXPECT_NE(std::find(lirc.stamps.begin(), lirc.stamps.end(), 170 * kMillisecond),
              lirc.stamps.end());
    EXPECT_TRUE(std::is_sorted(lirc.stamps.begin(), lirc.stamps.end()));
}

TEST_F(PacerTest, ABusyRunStillServicesItsClientsAndTheFastPaceNeverSleeps) {
    for (sim::Pace pace : {sim::Pace::kRealTime, sim::Pace::kFast}) {
        FakeClock clock;
        clock.perRead = milliseconds(1); // the host works a millisecond per check
        sim::Pacer pacer(B(), pace, clock);
        Client c;
        pacer.Add(&c);
        const board::Time from = B().Now();
        Fw([&] {
            while (B().Now() < from + 200 * kMillisecond) {
                B().Advance(kMicrosecond);
            }
        });
        // While the firmware runs, every kServiceEvery; a wait for the wall clock to catch up
        // with a run ahead lies between two (a client woken within one says so by its
        // NextService).
        const auto most =
            pace == sim::Pace::kFast ? milliseconds(12) : milliseconds(12) + sim::Pacer::kRunAhead;
        ASSERT_GE(c.serviced.size(), 2u);
        for (size_t i = 1; i < c.serviced.size(); ++i) {
            EXPECT_LE(c.serviced[i] - c.serviced[i - 1], most) << i;
        }
        if (pace == sim::Pace::kFast) {
            EXPECT_EQ(clock.sleeps, 0);
        }
    }
}

TEST_F(PacerTest, AnEventAClientSchedulesAtThePresentCutsTheWait) {
    sim::Pacer pacer(B(), sim::Pace::kRealTime, clock_);
    struct Stopper : Client {
        board::Board* b = nullptr;
        bool ran = false;
        void Service(TimePoint now) override {
            Client::Service(now);
            if (now == TimePoint{} + milliseconds(30)) {
                b->Events().At(b->Now(), [this] { ran = true; });
            }
        }
    } c;
    c.b = &B();
    c.fd = 5;
    clock_.inputFd = 5;
    clock_.inputAt = FakeClock::TimePoint{} + milliseconds(30);
    pacer.Add(&c);
    Fw([&] { B().Advance(200 * kMillisecond); });
    EXPECT_TRUE(c.ran);
    EXPECT_EQ(Wall(), milliseconds(30)) << "the wait ended with the client's event";
    // The next jump waits for the wall clock to catch up with the virtual time run ahead.
    Fw([&] { B().Advance(100 * kMillisecond); });
    EXPECT_EQ(Wall(), milliseconds(300));
}
