#include "sim/run/Pacer.h"

#include <poll.h>

#include <algorithm>

namespace sim {

namespace {

using std::chrono::nanoseconds;

class SteadyClock final : public HostClock {
public:
    TimePoint Now() override { return Clock::now(); }

    void Sleep(TimePoint until, const std::vector<int>& fds) override {
        const auto left = until - Clock::now();
        if (left <= nanoseconds(0)) {
            return;
        }
        // Whole milliseconds, rounded up, so that the sleep never ends before `until`; a far
        // `until` is a minute at most (the caller loops).
        const auto ms =
            std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 60'000);
        std::vector<pollfd> polls;
        for (int fd : fds) {
            polls.push_back(pollfd{fd, POLLIN, 0});
        }
        poll(polls.data(), polls.size(), static_cast<int>(ms));
    }
};

} // namespace

HostClock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

Pacer::Pacer(board::Board& board, Pace pace, HostClock& clock)
    : board_(board), pace_(pace), clock_(clock) {
    lastService_ = clock_.Now();
    board_.SetPacer([this](board::Time target) { Jump(target); }, kCheckEvery);
}

Pacer::~Pacer() {
    board_.SetPacer({});
}

void Pacer::Add(PacerClient* client) {
    clients_.push_back(client);
}

void Pacer::Remove(PacerClient* client) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

Pacer::TimePoint Pacer::WallOf(board::Time t) const {
    return wallAnchor_ + nanoseconds(t - virtualAnchor_);
}

board::Time Pacer::VirtualAt(TimePoint wall) const {
    const board::Time now = board_.Now();
    if (pace_ == Pace::kFast || !anchored_) {
        return now;
    }
    const board::Time t = virtualAnchor_ + (wall - wallAnchor_).count();
    return std::clamp(t, now, std::max(now, target_));
}

void Pacer::ServiceAll(TimePoint now) {
    lastService_ = now;
    // By index: a client may remove itself or another while serviced.
    for (size_t i = 0; i < clients_.size(); ++i) {
        clients_[i]->Service(now);
    }
}

bool Pacer::EventDueNow() const {
    return board_.Events().NextTime() <= board_.Now();
}

bool Pacer::AnyTimesInput() const {
    return std::any_of(clients_.begin(), clients_.end(),
                       [](const PacerClient* c) { return c->TimesInput(); });
}

void Pacer::ServiceAndCut(TimePoint now) {
    const bool before = EventDueNow();
    ServiceAll(now);
    cut_ = !before && EventDueNow();
}

void Pacer::Jump(board::Time target) {
    if (target < checkFrom_) {
        return;
    }
    checkFrom_ = target + kCheckEvery;
    target_ = target;
    TimePoint now = clock_.Now();
    if (pace_ == Pace::kFast) {
        if (now - lastService_ >= kServiceEvery) {
            ServiceAll(now);
        }
        return;
    }
    if (!anchored_ || WallOf(board_.Now()) + kMaxLag < now) {
        restarts_ += anchored_ ? 1 : 0;
        anchored_ = true;
        wallAnchor_ = now;
        virtualAnchor_ = board_.Now();
    }
    cut_ = false;
    if (now - lastService_ >= kServiceEvery) {
        ServiceAndCut(now);
        now = clock_.Now();
    }
    // A run only a little ahead goes on without a wait (see kRunAhead); one further ahead waits
    // for the wall clock to reach the whole jump.
    if (WallOf(target) < now + kRunAhead && !AnyTimesInput()) {
        return;
    }
    std::vector<int> fds;
    for (;;) {
        const TimePoint due = WallOf(target);
        // What a client scheduled at the present (a stop, a press) runs without waiting out the
        // jump; the next jump waits for the wall clock again.
        if (now >= due || cut_) {
            return;
        }
        TimePoint wake = due;
        fds.clear();
        for (const PacerClient* c : clients_) {
            wake = std::min(wake, c->NextService(now));
            if (c->WakeFd() >= 0) {
                fds.push_back(c->WakeFd());
            }
        }
        if (wake > now) {
            clock_.Sleep(wake, fds);
            now = clock_.Now();
        }
        ServiceAndCut(now);
        now = clock_.Now();
    }
}

} // namespace sim
