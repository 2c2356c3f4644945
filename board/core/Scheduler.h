// The board's queue of timed events.
//
// Models never tick: each schedules only the next moment that matters to it (a terminal count,
// an overflow, an infrared edge, a script step) and cancels or moves it when its state changes.
// Events due at the same time run in the order they were scheduled, so a run is deterministic.
#pragma once

#include "Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace board {

class Scheduler {
public:
    using EventId = uint64_t;
    using Action = std::function<void()>;

    // Schedules action at time when (never before the current time); returns its handle.
    EventId At(Time when, std::string name, Action action);
    // Removes a scheduled event; unknown or already run handles are ignored.
    void Cancel(EventId id);
    // Cancels *id if set, schedules anew and stores the new handle in *id.
    void Reschedule(EventId* id, Time when, std::string name, Action action);

    // Time of the earliest event, or kNever.
    Time NextTime() const;
    // Removes the earliest event due at or before limit and returns its action, or an empty
    // action when none is due.
    Action PopDue(Time limit);

    bool Empty() const { return events_.empty(); }
    size_t Size() const { return events_.size(); }
    void Clear();

private:
    struct Event {
        std::string name;
        Action action;
    };
    std::map<std::pair<Time, EventId>, Event> events_;
    std::map<EventId, Time> whenById_;
    EventId nextId_ = 1;
};

} // namespace board
