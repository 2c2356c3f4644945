// The board's queue of timed events.
//
// Models never tick: each schedules only the next moment that matters to it (a terminal count,
// an interrupt, an infrared edge, a script step) and cancels or moves it when its state changes.
// Events due at the same time run in the order they were scheduled (a move counts as a new
// scheduling), so a run is deterministic.
// The queue is a binary heap over reusable slots: scheduling, moving and cancelling allocate
// nothing once the slots are there, as models move their events at every register access.
#pragma once

#include "Time.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace board {

class Scheduler {
public:
    using EventId = uint64_t; // 0 is never an event
    using Action = std::function<void()>;

    // Schedules action at time when (never before the current time); returns its handle.
    EventId At(Time when, Action action);
    // Removes a scheduled event; unknown or already run handles are ignored.
    void Cancel(EventId id);
    // Moves the event *id to a new time with a new action when it is still scheduled, else
    // schedules anew and stores the new handle in *id.
    void Reschedule(EventId* id, Time when, Action action);
    // The same with a label for the reader of the calling code (not kept).
    EventId At(Time when, const char* /*label*/, Action action) {
        return At(when, std::move(action));
    }
    void Reschedule(EventId* id, Time when, const char* /*label*/, Action action) {
        Reschedule(id, when, std::move(action));
    }

    // Time of the earliest event, or kNever.
    Time NextTime() const { return next_; }
    // The earlier of NextTime() and the horizon (SetHorizon), kept with the heap, so that the
    // board's check that nothing is due by the end of an access is one comparison.
    Time Until() const { return until_; }
    // The board's other reason to stop moving the clock at once (its time limit, its pacer).
    void SetHorizon(Time horizon) {
        horizon_ = horizon;
        NoteNext();
    }
    // Removes the earliest event due at or before limit and returns its action, or an empty
    // action when none is due.
    Action PopDue(Time limit);

    bool Empty() const { return heap_.empty(); }
    size_t Size() const { return heap_.size(); }
    void Clear();

private:
    struct Slot {
        Time when = 0;
        uint64_t order = 0; // scheduling order, for events due at the same time
        Action action;
        uint32_t generation = 0; // tells a reused slot's handles apart
        int32_t heapIndex = -1;  // -1: free
    };
    static EventId MakeId(uint32_t slot, uint32_t generation) {
        return (static_cast<uint64_t>(generation) << 32) | (slot + 1u);
    }
    // The slot of a scheduled event, or -1.
    int64_t SlotOf(EventId id) const;
    bool Before(uint32_t a, uint32_t b) const {
        const Slot& x = slots_[a];
        const Slot& y = slots_[b];
        return x.when != y.when ? x.when < y.when : x.order < y.order;
    }
    void Place(size_t index, uint32_t slot) {
        heap_[index] = slot;
        slots_[slot].heapIndex = static_cast<int32_t>(index);
    }
    void SiftUp(size_t index);
    void SiftDown(size_t index);
    // Restores the heap after the slot at index changed its time.
    void Fix(size_t index);
    void Release(uint32_t slot);

    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> heap_;
    uint64_t nextOrder_ = 0;
    Time next_ = kNever; // the earliest event's time, kept with the heap
    Time horizon_ = kNever;
    Time until_ = kNever; // the earlier of next_ and horizon_ (read at every access)
    void NoteNext() {
        next_ = heap_.empty() ? kNever : slots_[heap_[0]].when;
        until_ = next_ < horizon_ ? next_ : horizon_;
    }
};

} // namespace board
