/*
 * Turns a button press into frames of light and gap. The constructor settles the toggle and RC6
 * masks once, Value packs pre-data, code and post-data into one 64-bit word with the toggle
 * applied, and Frame lays out the fields, with Bits writing their symbols into a Light. Light
 * merges neighbouring durations of one kind, and its Finish works out the period. Press advances
 * the press counter that decides the toggle; Repeat only reads it, so repeats carry the value of
 * the press before them.
 */
#include "LircEncoder.h"

#include <algorithm>
#include <bit>

namespace board {

namespace {

uint64_t Mask(int bits) {
    // Shifting a 64-bit value by 64 is undefined, hence the separate case for full width. A width
    // of 0 gives 0, so an absent field adds nothing.
    return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

} // namespace

// Light under construction: durations in microseconds, pulse first; like kinds add up.
class LircEncoder::Light {
public:
    void Pulse(uint32_t us) { Add(true, us); }
    void Space(uint32_t us) { Add(false, us); }
    void Pair(const LircPair& p) {
        Pulse(p.pulse);
        Space(p.space);
    }
    // Light that a constant frame length does not count.
    void Uncounted(Time t) { uncounted_ += t; }
    // The frame: from its first pulse to its last, then the gap.
    IrFrame Finish(const LircDefinition& d, bool repeat) {
        // Add keeps the list alternating, so at most one space can trail. It must go before the
        // length is summed, since the gap counts from the last pulse.
        if (!durations_.empty() && !lastPulse_) {
            durations_.pop_back();
        }
        IrFrame frame;
        Time length = 0;
        for (uint64_t us : durations_) {
            frame.light.push_back(static_cast<Time>(us) * kMicrosecond);
            length += frame.light.back();
        }
        Time gap = static_cast<Time>(d.gap) * kMicrosecond;
        if (repeat && d.repeatGap != 0) {
            gap = static_cast<Time>(d.repeatGap) * kMicrosecond;
        } else if ((d.flags & kLircConstLength) != 0) {
            // With a gap of 108000 us, a frame of 67000 us leaves 41000; if 13500 of that is an
            // uncounted header, 54500. A frame longer than the gap leaves 0.
            gap = std::max<Time>(gap - (length - uncounted_), 0);
        }
        // Never a frame upon itself: a held button of a definition without any gap still moves on.
        frame.period = std::max<Time>(length + gap, kMicrosecond);
        return frame;
    }

private:
    void Add(bool pulse, uint32_t us) {
        // Dropping zeros here lets the durations on either side of an absent field merge. Dropping
        // a leading space keeps index 0 a pulse, on which readers of the alternating list depend.
        if (us == 0 || (durations_.empty() && !pulse)) {
            return;
        }
        if (!durations_.empty() && pulse == lastPulse_) {
            // Two bi-phase halves of 889 us that meet become one duration of 1778.
            durations_.back() += us;
        } else {
            durations_.push_back(us);
            lastPulse_ = pulse;
        }
    }
    std::vector<uint64_t> durations_;
    bool lastPulse_ = false;
    Time uncounted_ = 0;
};

LircEncoder::LircEncoder(LircDefinition definition) : definition_(std::move(definition)) {
    const LircDefinition& d = definition_;
    const int total = d.TotalBits();
    toggleMask_ = d.toggleBitMask;
    // An explicit mask wins over the bit number. Bit 1 is the highest of the word: with 14 bits in
    // all, toggle bit 3 becomes a shift of 11.
    if (toggleMask_ == 0 && d.toggleBit > 0 && d.toggleBit <= total) {
        toggleMask_ = uint64_t{1} << (total - d.toggleBit);
    }
    rc6Mask_ = d.rc6Mask;
    // With 21 bits in all the default is bit 16, the fifth from the top.
    if ((d.flags & kLircRc6) != 0 && rc6Mask_ == 0 && total >= 5) {
        rc6Mask_ = uint64_t{1} << (total - 5);
    }
}

std::string LircEncoder::Unsendable(const LircDefinition& d) {
    if (!d.HasTimings()) {
        return "it gives no timings (the codes of a receiver that decodes them itself)";
    }
    struct {
        uint32_t flag;
        const char* name;
    } const unmodelled[] = {
        {kLircXmp, "XMP"}, {kLircSerial, "serial"}, {kLircGrundig, "Grundig"}, {kLircBo, "B&O"}};
    for (const auto& u : unmodelled) {
        if ((d.flags & u.flag) != 0) {
            return std::string("its ") + u.name + " encoding is not modelled";
        }
    }
    if (d.buttons.empty()) {
        return "it has no buttons";
    }
    return {};
}

uint64_t LircEncoder::Value(const LircButton& button, uint64_t press) const {
    const LircDefinition& d = definition_;
    const int tail = d.bits + d.postDataBits;
    // Post-data sits lowest, the code above it and pre-data on top. The remainder keeps the shift
    // defined when post-data fills all 64 bits; the code then has no bits and its masked value is
    // 0. The test on tail guards the pre-data shift likewise.
    uint64_t value = (d.postData & Mask(d.postDataBits)) |
                     ((button.code & Mask(d.bits)) << (d.postDataBits % 64));
    if (d.preDataBits > 0 && tail < 64) {
        value |= (d.preData & Mask(d.preDataBits)) << tail;
    }
    if (toggleMask_ != 0) {
        const bool odd = press % 2 == 1;
        // A single toggle bit is overwritten, so it does not matter which state the code was
        // recorded in. With several bits, the recorded pattern is what even presses send.
        if (std::popcount(toggleMask_) == 1) {
            value = odd ? value | toggleMask_ : value & ~toggleMask_;
        } else if (odd) {
            value ^= toggleMask_;
        }
    }
    return value;
}

// The shift is the position of the field's lowest bit in the word. For a field of 4 bits the first
// one sent is bit 3, or bit 0 when reversed; a count of 0 sends nothing.
void LircEncoder::Bits(Light& light, uint64_t value, int count, int shift) const {
    const LircDefinition& d = definition_;
    const bool reverse = (d.flags & kLircReverse) != 0;
    const bool biphase = (d.flags & (kLircRc5 | kLircRc6)) != 0;
    const int step = (d.flags & kLircRcmm) != 0 ? 2 : 1;
    for (int n = 0; n < count; n += step) {
        // The bit (or the pair's high bit) sent n-th, as a position in the field.
        const int bit = reverse ? n + step - 1 : count - 1 - n;
        const bool one = (value >> (shift + bit)) & 1u;
        if (step == 2) {
            const bool low = (value >> (shift + bit - 1)) & 1u;
            const LircPair* symbols[] = {&d.zero, &d.one, &d.two, &d.three};
            // The high bit weighs two: the pair 10 picks the third symbol, two, in either sending
            // order.
            light.Pair(*symbols[(one ? 2 : 0) + (low ? 1 : 0)]);
        } else if (biphase) {
            // The mask is laid over the whole word, not the field, so it takes the same shift as
            // the value.
            const uint32_t times = (rc6Mask_ >> (shift + bit)) & 1u ? 2 : 1;
            if (one) {
                light.Space(d.one.space * times);
                light.Pulse(d.one.pulse * times);
            } else {
                light.Pulse(d.zero.pulse * times);
                light.Space(d.zero.space * times);
            }
        } else {
            light.Pair(one ? d.one : d.zero);
        }
    }
}

IrFrame LircEncoder::Frame(const LircButton& button, uint64_t value, bool repeat) const {
    const LircDefinition& d = definition_;
    Light light;
    // Raw buttons ignore the value, so neither toggle nor repeat mask changes their light.
    if (d.Raw()) {
        for (size_t i = 0; i < button.raw.size(); ++i) {
            i % 2 == 0 ? light.Pulse(button.raw[i]) : light.Space(button.raw[i]);
        }
        return light.Finish(d, repeat);
    }
    if (repeat && !d.repeat.Empty()) {
        if ((d.flags & kLircRepeatHeader) != 0) {
            light.Pair(d.header);
        }
        light.Pulse(d.plead);
        light.Pair(d.repeat);
        light.Pulse(d.ptrail);
        return light.Finish(d, repeat);
    }
    if (!(repeat && (d.flags & kLircNoHeadRep) != 0)) {
        light.Pair(d.header);
        // Without a header on repeats, the constant length is that of the frame without it.
        if ((d.flags & kLircNoHeadRep) != 0) {
            light.Uncounted(static_cast<Time>(d.header.pulse + d.header.space) * kMicrosecond);
        }
    }
    light.Pulse(d.plead);
    const int post = d.postDataBits, data = d.bits;
    if (repeat) {
        // The repeat mask counts from the lowest data bit, so it moves up past the post-data: with
        // 8 post bits, its bit 0 flips bit 8 of the word.
        value ^= (d.repeatMask & Mask(data)) << (post % 64);
    }
    // Each shift is the width of the fields still to come: with 8, 16 and 8 bits they are 24, 8
    // and 0.
    Bits(light, value, d.preDataBits, data + post);
    light.Pair(d.pre);
    Bits(light, value, data, post);
    light.Pair(d.post);
    Bits(light, value, post, 0);
    light.Pulse(d.ptrail);
    if (!(repeat && (d.flags & kLircNoFootRep) != 0)) {
        light.Space(d.foot.space);
        light.Pulse(d.foot.pulse);
    }
    return light.Finish(d, repeat);
}

std::vector<IrFrame> LircEncoder::Press(const LircButton& button) {
    // Counting comes first, so the first press is number 1, an odd one. The public Value and
    // NextToggle look ahead on the same count.
    ++presses_;
    const uint64_t value = Value(button, presses_);
    std::vector<IrFrame> frames = {Frame(button, value, false)};
    for (int i = 0; i < definition_.minRepeat; ++i) {
        frames.push_back(Frame(button, value, true));
    }
    return frames;
}

IrFrame LircEncoder::Repeat(const LircButton& button) const {
    // Before any press the count is 0, which would read as even; it is taken as the first press
    // instead.
    return Frame(button, Value(button, std::max<uint64_t>(presses_, 1)), true);
}

} // namespace board
