// The infrared receiver: a demodulating receiver module (TSOP type) and the board's edge logic
// that turns each change of its output into one DMA request on channel 1.
//
// Light falls on the receiver as marks (carrier bursts) from any number of sources at once: the
// virtual remotes, raw capture files, noise. The output is active low: it idles high and is low
// while any mark is seen. Every output edge, falling or rising, gives one short pulse on PIO 13
// (DRQ1), so a running channel 1 copies timer 1's count at the edge's virtual time: the firmware
// sees the edges' true times. While PIO 13 is not in its peripheral function the DMA channel
// does not see the pulse, as on the board.
//
// Implements the module's pulse-width distortion as the data sheets give it for the usual AGC
// parts: each mark sent comes out later by a small delay (0..kStartJitter) and ends later by a
// stretch between kMinStretch and kMaxStretch, so marks come out longer and the spaces after
// them shorter; both are drawn from a seeded generator, so runs repeat. Marks that the stretch
// makes overlap merge into one low pulse. Raw timings (Raw) are a receiver's output already, as
// a capture tool records it, and pass unchanged. Noise (Noise) is a stream of short random
// pulses and gaps, none long enough to look like a frame, until its end.
// Left out: the carrier itself (only its envelope is modelled), the AGC's suppression of a
// continuous carrier, the minimum burst length and the module's power-up time.
// The output edges are kept in a bounded record for tests (the first kHistory ones, with a count
// of all).
#pragma once

#include "../core/Scheduler.h"
#include "../core/Time.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace board {

class Board;
class Pio;

inline constexpr const char* kIrReceiverName = "ir";

// A small, fixed pseudo-random generator (the same numbers on every host and library).
class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed = 1) : state_(seed) {}
    void Seed(uint64_t seed) { state_ = seed; }
    uint64_t Next();
    // Uniform in [low, high] (high >= low).
    int64_t Between(int64_t low, int64_t high);

private:
    uint64_t state_;
};

struct IrEdge {
    Time time;
    bool level; // the output's level after the edge (false: light seen)
};

class IrReceiver {
public:
    static constexpr Time kStartJitter = 20 * kMicrosecond;
    static constexpr Time kMinStretch = 60 * kMicrosecond;
    static constexpr Time kMaxStretch = 140 * kMicrosecond;
    static constexpr size_t kHistory = 1 << 16;
    // Noise: pulses and gaps drawn from these ranges.
    static constexpr Time kNoiseMinPulse = 15 * kMicrosecond;
    static constexpr Time kNoiseMaxPulse = 400 * kMicrosecond;
    static constexpr Time kNoiseMinGap = 30 * kMicrosecond;
    static constexpr Time kNoiseMaxGap = 3 * kMillisecond;

    IrReceiver(Board& board, Pio& pio, uint64_t seed = 1);
    // The generator's seed.
    void Seed(uint64_t seed) { random_.Seed(seed); }
    // Turns the distortion off (marks come out exactly as sent) or on again.
    void SetDistortion(bool on) { distort_ = on; }

    // Light as a remote sends it, from start on: durations of mark, space, mark, ... (the first
    // a mark, so an even index is light).
    void Send(Time start, const std::vector<Time>& marksAndSpaces);
    // A receiver's output as a capture records it: pulse (low), space, pulse, ... unchanged.
    void Raw(Time start, const std::vector<Time>& pulsesAndSpaces);
    // Random short pulses from start for length; the output is high again at the end.
    void Noise(Time start, Time length);

    // The output level now (true: high, no light).
    bool Output() const { return lit_ == 0; }
    const std::vector<IrEdge>& Edges() const { return edges_; }
    uint64_t EdgeCount() const { return edgeCount_; }

private:
    // Light seen on the output from `from` to `to` (to > from).
    void AddPulse(Time from, Time to);
    void Schedule();
    void OnChange();
    void StartBurst();
    void NextNoise();

    Board& board_;
    Pio& pio_;
    SeededRandom random_;
    bool distort_ = true;
    // Pending changes of the number of marks seen: +1 at a pulse's start, -1 at its end.
    std::multimap<Time, int> changes_;
    int lit_ = 0;
    Scheduler::EventId event_ = 0;
    // The burst under way (noiseAt_: its next pulse) and those still to come, by start.
    Time noiseAt_ = 0, noiseEnd_ = 0;
    std::vector<std::pair<Time, Time>> bursts_;
    Scheduler::EventId noiseEvent_ = 0;
    std::vector<IrEdge> edges_;
    uint64_t edgeCount_ = 0;
};

} // namespace board
