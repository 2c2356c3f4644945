// The pace of an interactive run, shared by every front end and live input: virtual time kept
// to the wall clock (or run as fast as the host allows), and the host's inputs taken while the
// board waits.
//
// The board calls Jump(target) before each jump of virtual time (Board::SetPacer; the Pacer
// installs itself for its lifetime). At real-time pace the pacer sleeps until the wall clock
// reaches the target; while it sleeps it wakes for its clients: a front end (keys, window
// events, redraws), a live infrared receiver, the session (Ctrl-C). A client is a PacerClient:
//
//   - Service(now) takes what came in and draws what changed. It is called at every wake-up,
//     and at least every kServiceEvery of wall time while the firmware runs without a pause;
//     it runs in the firmware's thread, between two of the firmware's doorway calls, so it
//     may use the board freely (press the remote, push console keys, schedule events). An
//     event it schedules at the present ends the pacer's wait, so that it runs at once. To end
//     the run it calls Session::StopAtOnce, never Board::Halt (see Session.h).
//   - WakeFd() is a file descriptor whose input wakes the pacer at once (the terminal's
//     standard input, an infrared device); -1 for none.
//   - NextService(now) is the latest time it wants its next Service without any input (the
//     next redraw, a clock on the screen, a toolkit's event queue that has no descriptor);
//     TimePoint::max() for never.
//   - TimesInput() says that it is placing input in virtual time as it arrives (a live
//     infrared frame under way): while any client says so the pace is kept exact.
//
// Virtual time follows the wall clock from the first jump on; when the firmware fell behind by
// more than kMaxLag (the host was busy or suspended), the pace starts afresh from there instead
// of racing to catch up. A busy firmware calls the pacer at every port access: the wall clock
// is read once in kCheckEvery of virtual time, which keeps the pace to a few milliseconds and
// costs next to nothing. Such a firmware is let run ahead of the wall clock by up to kRunAhead
// before the pacer waits, once, for the wall clock to catch up: a host sleeps and wakes once
// per stretch instead of once per check, and input from a descriptor still wakes the wait at
// once. While a client times input (a live frame's pulses are placed kLatency after the first
// one arrived), every check waits, so that the run never gets further ahead in the middle of a
// frame. At fast pace the pacer never sleeps; it only services its clients
// every kServiceEvery, so a front end can watch a run that goes as fast as the host allows.
//
// The host's clock is a HostClock, so that tests drive the pacer on a clock of their own.
#pragma once

#include "board/Board.h"

#include <chrono>
#include <vector>

namespace sim {

// The two paces a run can have (--pace realtime|fast).
enum class Pace { kRealTime, kFast };

class HostClock {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    virtual ~HostClock() = default;
    virtual TimePoint Now() = 0;
    // Sleeps until `until`, or until one of the descriptors has input, whichever comes first.
    virtual void Sleep(TimePoint until, const std::vector<int>& fds) = 0;
};
// The steady clock and poll(2).
HostClock& SystemClock();

class PacerClient {
public:
    using TimePoint = HostClock::TimePoint;
    virtual ~PacerClient() = default;
    virtual void Service(TimePoint now) = 0;
    virtual int WakeFd() const { return -1; }
    virtual TimePoint NextService(TimePoint /*now*/) const { return TimePoint::max(); }
    virtual bool TimesInput() const { return false; }
};

class Pacer {
public:
    using TimePoint = HostClock::TimePoint;
    static constexpr board::Time kCheckEvery = 4 * board::kMillisecond;
    static constexpr std::chrono::milliseconds kRunAhead{20};
    static constexpr std::chrono::milliseconds kServiceEvery{10};
    static constexpr std::chrono::milliseconds kMaxLag{250};

    // Installs itself as the board's pacer until destroyed.
    Pacer(board::Board& board, Pace pace, HostClock& clock = SystemClock());
    ~Pacer();
    Pacer(const Pacer&) = delete;
    Pacer& operator=(const Pacer&) = delete;

    Pace Mode() const { return pace_; }
    // Clients are serviced in the order they were added; each must outlive its membership.
    void Add(PacerClient* client);
    void Remove(PacerClient* client);

    // What the board calls before a jump of virtual time to `target`.
    void Jump(board::Time target);

    // At real-time pace, the virtual time that matches a wall time within the jump under way
    // (never before the board's present nor after the jump's target): an input that came at
    // `wall` happened then (a live infrared frame is stamped so). At fast pace: the present.
    board::Time VirtualAt(TimePoint wall) const;
    // How often the pace started afresh after the firmware fell behind.
    int Restarts() const { return restarts_; }

private:
    TimePoint WallOf(board::Time t) const;
    void ServiceAll(TimePoint now);
    bool EventDueNow() const;
    bool AnyTimesInput() const;
    // Services the clients; notes whether they scheduled an event at the present.
    void ServiceAndCut(TimePoint now);

    board::Board& board_;
    const Pace pace_;
    HostClock& clock_;
    std::vector<PacerClient*> clients_;
    bool anchored_ = false;
    TimePoint wallAnchor_{};
    board::Time virtualAnchor_ = 0;
    board::Time checkFrom_ = 0;
    board::Time target_ = 0;
    TimePoint lastService_{};
    int restarts_ = 0;
    bool cut_ = false;
};

} // namespace sim
