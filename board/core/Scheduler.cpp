#include "Scheduler.h"

namespace board {

Scheduler::EventId Scheduler::At(Time when, Action action) {
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[slot];
    s.when = when;
    s.order = nextOrder_++;
    s.action = std::move(action);
    heap_.push_back(slot);
    s.heapIndex = static_cast<int32_t>(heap_.size() - 1);
    SiftUp(heap_.size() - 1);
    NoteNext();
    return MakeId(slot, s.generation);
}

int64_t Scheduler::SlotOf(EventId id) const {
    const uint64_t low = id & 0xFFFFFFFFu;
    if (low == 0 || low > slots_.size()) {
        return -1;
    }
    const Slot& s = slots_[low - 1];
    if (s.heapIndex < 0 || s.generation != static_cast<uint32_t>(id >> 32)) {
        return -1;
    }
    return static_cast<int64_t>(low - 1);
}

void Scheduler::Cancel(EventId id) {
    const int64_t slot = SlotOf(id);
    if (slot < 0) {
        return;
    }
    const size_t index = static_cast<size_t>(slots_[slot].heapIndex);
    const uint32_t last = heap_.back();
    heap_.pop_back();
    if (index < heap_.size()) {
        Place(index, last);
        Fix(index);
    }
    Release(static_cast<uint32_t>(slot));
    NoteNext();
}

void Scheduler::Reschedule(EventId* id, Time when, Action action) {
    const int64_t slot = SlotOf(*id);
    if (slot < 0) {
        *id = At(when, std::move(action));
        return;
    }
    Slot& s = slots_[slot];
    s.when = when;
    s.order = nextOrder_++;
    s.action = std::move(action);
    Fix(static_cast<size_t>(s.heapIndex));
    NoteNext();
}

Scheduler::Action Scheduler::PopDue(Time limit) {
    if (heap_.empty() || slots_[heap_[0]].when > limit) {
        return {};
    }
    const uint32_t slot = heap_[0];
    Action action = std::move(slots_[slot].action);
    const uint32_t last = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) {
        Place(0, last);
        SiftDown(0);
    }
    Release(slot);
    NoteNext();
    return action;
}

void Scheduler::Clear() {
    for (uint32_t slot : heap_) {
        Release(slot);
    }
    heap_.clear();
    NoteNext();
}

void Scheduler::Release(uint32_t slot) {
    Slot& s = slots_[slot];
    s.action = nullptr;
    s.heapIndex = -1;
    ++s.generation;
    free_.push_back(slot);
}

void Scheduler::SiftUp(size_t index) {
    const uint32_t slot = heap_[index];
    while (index > 0) {
        const size_t parent = (index - 1) / 2;
        if (!Before(slot, heap_[parent])) {
            break;
        }
        Place(index, heap_[parent]);
        index = parent;
    }
    Place(index, slot);
}

void Scheduler::SiftDown(size_t index) {
    const uint32_t slot = heap_[index];
    const size_t n = heap_.size();
    for (;;) {
        size_t child = 2 * index + 1;
        if (child >= n) {
            break;
        }
        if (child + 1 < n && Before(heap_[child + 1], heap_[child])) {
            ++child;
        }
        if (!Before(heap_[child], slot)) {
            break;
        }
        Place(index, heap_[child]);
        index = child;
    }
    Place(index, slot);
}

void Scheduler::Fix(size_t index) {
    if (index > 0 && Before(heap_[index], heap_[(index - 1) / 2])) {
        SiftUp(index);
    } else {
        SiftDown(index);
    }
}

} // namespace board
