// The decoder's blocks made into one unbroken stream of 16-bit stereo at 44100 Hz, as the sound
// outputs want it: a block at another rate goes through libsoxr (high quality, no dither, so the
// same run gives the same samples), a block at 44100 Hz is passed on sample for sample, and every
// stretch without a block (starved, paused, between tracks, idle) becomes silence, so the stream
// is as long as the virtual time it covers.
//
// A run of blocks that follow one another is converted as one (Run44k); at a gap or a change of
// rate the run ends and its resampler is drained, so nothing of it is lost. A run of n frames at
// rate r gives exactly Run44k::Length(r, n) frames, a figure known from n alone, so where every
// run lands on the stream is known before its samples are made: Timeline44k lays it out, for
// the stream made in order (Resample44k) and for the WAV file written by several threads at once
// alike.
#pragma once

#include "board/sound/SoundSink.h"

#include <cstdint>
#include <functional>
#include <vector>

struct soxr;

namespace sim {

// One run of blocks at one rate made into 44100 Hz.
class Run44k {
public:
    static constexpr int kRate = 44100;

    Run44k() = default;
    ~Run44k();
    Run44k(const Run44k&) = delete;
    Run44k& operator=(const Run44k&) = delete;

    // The frames a run of `frames` input frames at `rate` gives once ended: what libsoxr's
    // drained resampler gives (its output counted from the ratio of the rates, rounded).
    static uint64_t Length(int rate, uint64_t frames);

    // A run begins at rate (one under way must have ended).
    void Start(int rate);
    bool Running() const { return rate_ != 0; }
    int Rate() const { return rate_; }
    // The run's next frames: what they give at 44100 Hz so far is appended to out (stereo).
    void Put(const int16_t* samples, size_t frames, std::vector<int16_t>& out);
    // The run ends: the rest appended to out, so that the run gave exactly Length frames.
    void End(std::vector<int16_t>& out);

private:
    // Appends frames of `from` to out, no more than the run may give for its input so far.
    void Give(const int16_t* from, size_t frames, std::vector<int16_t>& out);

    soxr* soxr_ = nullptr;
    int rate_ = 0;
    uint64_t in_ = 0, out_ = 0; // frames taken and given in this run
    std::vector<int16_t> buffer_;
};

// Where the blocks, taken in order, land on the 44100 Hz stream: frame n of the stream belongs to
// virtual time n / 44100 s, and a run begins at its block's time, unless the run before it
// (its resampler's ring) ends later: it then begins where that one ends. The silence before a
// run is the gap from the end of the one before.
class Timeline44k {
public:
    using Place = board::LaidSink::Place;

    // Where the block's samples go (fresh: a run begins with it). A block without samples or
    // rate is laid nowhere.
    Place Lay(const board::SoundBlock& block);
    // The run under way ends and the stream reaches virtual time t: the frames of silence
    // from the end of the run up to t (none when it ends later).
    uint64_t EndAt(board::Time t);
    // Where the stream laid out so far ends.
    uint64_t End() const;

    // The frame of the stream at virtual time t.
    static uint64_t FrameAt(board::Time t);

private:
    int rate_ = 0;       // of the run under way (0: none)
    uint64_t runAt_ = 0; // where it begins
    uint64_t runIn_ = 0; // its input frames so far
    uint64_t end_ = 0;   // where the runs before it end
};

class Resample44k {
public:
    static constexpr int kRate = Run44k::kRate;
    // Receives frames of the stream in order (stereo interleaved); silence says they are the
    // filling of a gap.
    using Output = std::function<void(const int16_t* samples, size_t frames, bool silence)>;

    explicit Resample44k(Output output) : output_(std::move(output)) {}

    void Play(const board::SoundBlock& block);
    // Drains the resampler and fills silence up to virtual time t.
    void SilenceUntil(board::Time t);
    // The frame of the stream at virtual time t.
    static uint64_t FrameAt(board::Time t) { return Timeline44k::FrameAt(t); }

private:
    void Drain();
    void Emit(const int16_t* samples, size_t frames, bool silence = false);
    void Silence(uint64_t frames);

    Output output_;
    Timeline44k timeline_;
    Run44k run_;
    std::vector<int16_t> buffer_;
};

} // namespace sim
