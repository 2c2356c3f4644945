// The seam between a remote's buttons and the light it sends: an encoder turns the code of a
// button into frames of marks and spaces. Every remote of the program, built in or from a file,
// is sent through the LIRC encoder of its definition (lirc/LircRemote.h, LircIrEncoder); a test
// may put light of its own behind the seam.
//
// A press sends one frame (Press); while the button stays down the remote sends further frames
// (Repeat), each starting `period` after the start of the one before. An encoder keeps what a
// real remote keeps between frames (RC-5's toggle bit, which changes at each new press and stays
// while a button is held), so a remote owns its encoder. Encoders know nothing of the board:
// InfraredRemote schedules their frames and shines them onto the receiver.
#pragma once

#include "../core/Time.h"

#include <cstdint>
#include <vector>

namespace board {

struct IrFrame {
    // Durations of the light: mark, space, mark, ..., the first and the last a mark.
    std::vector<Time> light;
    // From this frame's start to the next frame's start while the button is held.
    Time period = 0;
};

class IrEncoder {
public:
    virtual ~IrEncoder() = default;
    // The first frame of a new press of the button whose code is `code`.
    virtual IrFrame Press(uint64_t code) = 0;
    // The next frame of the press under way while its button is still down.
    virtual IrFrame Repeat(uint64_t code) = 0;
    // Repeats a press sends even when the button is let go at once (some remotes always send
    // the frame more than once); most send none.
    virtual int MinimumRepeats() const { return 0; }
};

} // namespace board
