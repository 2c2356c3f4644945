#include "Scheduler.h"

namespace board {

Scheduler::EventId Scheduler::At(Time when, std::string name, Action action) {
    EventId id = nextId_++;
    events_.emplace(std::make_pair(when, id), Event{std::move(name), std::move(action)});
    whenById_.emplace(id, when);
    return id;
}

void Scheduler::Cancel(EventId id) {
    auto it = whenById_.find(id);
    if (it == whenById_.end()) {
        return;
    }
    events_.erase(std::make_pair(it->second, id));
    whenById_.erase(it);
}

void Scheduler::Reschedule(EventId* id, Time when, std::string name, Action action) {
    if (*id != 0) {
        Cancel(*id);
    }
    *id = At(when, std::move(name), std::move(action));
}

Time Scheduler::NextTime() const {
    return events_.empty() ? kNever : events_.begin()->first.first;
}

Scheduler::Action Scheduler::PopDue(Time limit) {
    if (events_.empty() || events_.begin()->first.first > limit) {
        return {};
    }
    auto it = events_.begin();
    Action action = std::move(it->second.action);
    whenById_.erase(it->first.second);
    events_.erase(it);
    return action;
}

void Scheduler::Clear() {
    events_.clear();
    whenById_.clear();
}

} // namespace board
