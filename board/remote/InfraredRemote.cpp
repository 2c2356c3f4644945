/*
 * Plays queued presses and holds one after another as frames of light, driven by a single
 * scheduler event. Add puts a transmission in the queue and, if nothing is being sent, calls
 * StartNext, which takes the front one and schedules SendFrame. SendFrame then reschedules itself
 * for each repeat, or frees the remote and calls StartNext again.
 */
#include "InfraredRemote.h"

#include "../Board.h"
#include "../devices/IrReceiver.h"

#include <algorithm>
#include <limits>

namespace board {

InfraredRemote::InfraredRemote(Board& board, IrReceiver& receiver,
                               const RemoteDefinition& definition)
    : board_(board), receiver_(receiver), definition_(definition),
      encoder_(definition.makeEncoder()) {}

std::optional<uint64_t> InfraredRemote::Code(int button) const {
    if (button < 0 || button >= kRemoteButtons) {
        return std::nullopt;
    }
    return definition_.codes[button];
}

bool InfraredRemote::Hold(int button, Time length) {
    return Add(button, length, kQueue);
}

bool InfraredRemote::Queue(int button, Time length) {
    return Add(button, length, std::numeric_limits<size_t>::max());
}

bool InfraredRemote::Add(int button, Time length, size_t limit) {
    // The limit counts waiting transmissions, not the one under way, which StartNext has already
    // taken off the queue.
    if (!HasButton(button) || queue_.size() >= limit) {
        return false;
    }
    queue_.push_back(Transmission{button, std::max<Time>(length, 0)});
    if (!sending_) {
        StartNext();
    }
    return true;
}

void InfraredRemote::Release() {
    for (Transmission& t : queue_) {
        t.length = 0;
    }
    if (!sending_) {
        return;
    }
    const Time now = board_.Now();
    holdEnd_ = std::min(holdEnd_, now);
    // event_ is 0 here only while SendFrame itself is running, and that call sees the shortened
    // holdEnd_.
    if (repeats_ < encoder_->MinimumRepeats() || event_ == 0) {
        return; // the first frame still goes out (a hold is at least a press), and so do the
                // repeats the protocol asks for
    }
    // Between repeats: the next one is not sent.
    board_.Events().Cancel(event_);
    event_ = 0;
    sending_ = false;
    // The last frame's light may still be shining at this moment, so the gap counts from its end.
    freeAt_ = std::max(frameEnd_, now) + kReleaseGap;
    StartNext();
}

void InfraredRemote::StartNext() {
    if (queue_.empty()) {
        return;
    }
    const Transmission next = queue_.front();
    queue_.pop_front();
    const Time start = std::max(board_.Now(), freeAt_);
    sending_ = true;
    code_ = *Code(next.button);
    holdEnd_ = start + next.length;
    repeats_ = -1;
    board_.Events().Reschedule(&event_, start, "remote frame", [this] { SendFrame(); });
}

void InfraredRemote::SendFrame() {
    event_ = 0;
    const Time now = board_.Now();
    const IrFrame frame = repeats_ < 0 ? encoder_->Press(code_) : encoder_->Repeat(code_);
    ++repeats_;
    receiver_.Send(now, frame.light);
    Time end = now;
    for (Time d : frame.light) {
        end += d;
    }
    frameEnd_ = end;
    const Time next = now + frame.period;
    // With a 108 ms period, a 250 ms hold sends frames at 0, 108 and 216 ms; the next, at 324, is
    // past its end.
    if (next < holdEnd_ || repeats_ < encoder_->MinimumRepeats()) {
        board_.Events().Reschedule(&event_, next, "remote frame", [this] { SendFrame(); });
        return;
    }
    sending_ = false;
    freeAt_ = end + kReleaseGap;
    StartNext();
}

} // namespace board
