// A virtual infrared remote in the user's hand: a remote definition (RemoteDefinition.h:
// its encoder and what each of the 28 buttons sends) shining its frames onto the board's
// receiver (IrReceiver) at exact virtual times.
//
// Implements the thumb on the buttons: a press sends one frame; a hold sends the frame, then the
// encoder's repeats every period while the button is still down (at least the frame, and at
// least the encoder's minimum repeats). A remote sends one transmission at a time: a press or
// hold asked for while it is still sending (or within kReleaseGap after its last frame, the
// shortest time a thumb takes to let go and press again) starts when it is free. Hold keeps at
// most kQueue transmissions waiting and drops more (a person's presses, typed faster than any
// remote sends); Queue keeps every one (a script's presses, each sent in its turn).
// Left out: the carrier (the receiver sees only its envelope); the protocols themselves are the
// encoder's (lirc/LircEncoder.h renders every remote, built in or from a file).
#pragma once

#include "../core/Scheduler.h"
#include "../core/Time.h"
#include "IrEncoder.h"
#include "RemoteDefinition.h"

#include <deque>
#include <memory>
#include <optional>

namespace board {

class Board;
class IrReceiver;

inline constexpr const char* kRemoteName = "remote";

class InfraredRemote {
public:
    static constexpr Time kReleaseGap = 150 * kMillisecond;
    static constexpr size_t kQueue = 4;

    InfraredRemote(Board& board, IrReceiver& receiver, const RemoteDefinition& definition);

    const RemoteDefinition& Definition() const { return definition_; }
    const std::string& Name() const { return definition_.name; }
    IrEncoder& Encoder() { return *encoder_; }
    // What the button sends, or nothing (no such button on this remote).
    std::optional<uint64_t> Code(int button) const;
    bool HasButton(int button) const { return Code(button).has_value(); }

    // One press: one frame. Hold: held for `length`. Buttons the remote lacks are ignored; with
    // kQueue transmissions already waiting the press is dropped: both give false.
    bool Press(int button) { return Hold(button, 0); }
    bool Hold(int button, Time length);
    // As Hold, but the transmission waits its turn however many wait before it.
    bool Queue(int button, Time length);
    // A hold of unknown length (a finger on a drawn button): held until Release().
    static constexpr Time kUntilReleased = kNever / 4;
    bool HoldDown(int button) { return Hold(button, kUntilReleased); }
    // The thumb lets go: a hold under way sends no further repeat (its first frame, and the
    // repeats its protocol asks for at least, go out in any case), and every hold still waiting
    // becomes a press.
    void Release();
    // Nothing is being sent or waiting.
    bool Idle() const { return !sending_ && queue_.empty(); }

private:
    struct Transmission {
        int button;
        Time length;
    };
    bool Add(int button, Time length, size_t limit);
    void StartNext();
    void SendFrame();

    Board& board_;
    IrReceiver& receiver_;
    RemoteDefinition definition_;
    std::unique_ptr<IrEncoder> encoder_;
    std::deque<Transmission> queue_;
    // The transmission under way: its button's code, the end of the hold, the repeats sent.
    bool sending_ = false;
    uint64_t code_ = 0;
    Time holdEnd_ = 0, freeAt_ = 0, frameEnd_ = 0;
    int repeats_ = -1; // -1: the first frame is still to be sent
    Scheduler::EventId event_ = 0;
};

} // namespace board
