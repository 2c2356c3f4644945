// The light a remote of a lircd.conf definition sends: each button's frames as LIRC's own
// transmitter renders them, so that a definition from the LIRC database (or one irrecord made
// from a real remote) shines on the board as that remote would.
//
// A frame is |header|plead|pre_data|pre|data|post|post_data|ptrail|foot| and its gap:
// - bits are sent most significant first (REVERSE: each of pre_data, data and post_data least
//   significant first); SPACE_ENC (and no flag) sends a bit as its one or zero pulse and space;
//   RC5/SHIFT_ENC bi-phase, a 1 as space then pulse and a 0 as pulse then space; RC6 the same
//   with the bits of rc6_mask at double length (without a mask: the fifth bit sent, the
//   trailer); RCMM two bits at a time as zero, one, two or three;
// - the foot is its space, then its pulse; consecutive pulses or spaces add up and zero
//   durations vanish; a frame starts at its first pulse and ends at its last;
// - the gap follows the last pulse: with CONST_LENGTH the frame and its gap last `gap` in all
//   (with NO_HEAD_REP: `gap` and the header); a repeat frame is followed by repeat_gap when the
//   definition has one (as it is);
// - a press sends one frame and min_repeat repeats; a held button more repeats. A repeat is the
//   repeat code (header only with REPEAT_HEADER, plead, repeat pulse and space, ptrail) when the
//   definition has one, else the frame again, without header (NO_HEAD_REP) or foot
//   (NO_FOOT_REP), its data bits XOR repeat_mask;
// - toggle_bit (or repeat_bit, counted from 1 at the first bit sent) or a one-bit
//   toggle_bit_mask is set on the first press, cleared on the second, and so on; a mask of
//   several bits is XORed into the code on odd presses;
// - raw_codes buttons send their durations as a frame (a trailing space dropped), with the gap.
// Left out: the carrier (frequency, duty cycle), and the XMP, serial, Grundig and B&O
// encodings (Unsendable says so).
#pragma once

#include "../../core/Time.h"
#include "../IrEncoder.h"
#include "LircConf.h"

#include <string>
#include <vector>

namespace board {

class LircEncoder {
public:
    explicit LircEncoder(LircDefinition definition);

    // Why frames of this definition cannot be made (empty when they can).
    static std::string Unsendable(const LircDefinition& definition);

    const LircDefinition& Definition() const { return definition_; }
    // One press of a button: its frame and min_repeat repeats. Each press counts for the toggle.
    std::vector<IrFrame> Press(const LircButton& button);
    // A further repeat of the last press, while its button is held.
    IrFrame Repeat(const LircButton& button) const;
    // The code bits (pre_data, data, post_data) that the next press sends.
    uint64_t Value(const LircButton& button) const { return Value(button, presses_ + 1); }
    // Whether the next press sets the toggle (a remote whose batteries went in at another count).
    bool NextToggle() const { return presses_ % 2 == 0; }
    void SetNextToggle(bool set) {
        if (NextToggle() != set) {
            ++presses_;
        }
    }

private:
    class Light;
    uint64_t Value(const LircButton& button, uint64_t press) const;
    IrFrame Frame(const LircButton& button, uint64_t value, bool repeat) const;
    void Bits(Light& light, uint64_t value, int count, int shift) const;

    LircDefinition definition_;
    uint64_t toggleMask_ = 0, rc6Mask_ = 0;
    uint64_t presses_ = 0;
};

} // namespace board
