// The decoder's blocks made into one unbroken stream of 16-bit stereo at 44100 Hz, as the sound
// outputs want it: a block at another rate goes through libsoxr (high quality, no dither, so the
// same run gives the same samples), a block at 44100 Hz is passed on sample for sample, and every
// stretch without a block (starved, paused, between tracks, idle) becomes silence, so the stream
// is as long as the virtual time it covers.
//
// A stretch of blocks that follow one another is resampled as one; at a gap or a change of rate
// the resampler is drained first, so nothing of the stretch is lost. Frame n of the stream
// belongs to virtual time n / 44100 s.
#pragma once

#include "../board/devices/SoundSink.h"

#include <cstdint>
#include <functional>
#include <vector>

struct soxr;

namespace sim {

class Resample44k {
public:
    static constexpr int kRate = 44100;
    // Receives frames of the stream in order (stereo interleaved); silence says they are the
    // filling of a gap.
    using Output = std::function<void(const int16_t* samples, size_t frames, bool silence)>;

    explicit Resample44k(Output output) : output_(std::move(output)) {}
    ~Resample44k();
    Resample44k(const Resample44k&) = delete;
    Resample44k& operator=(const Resample44k&) = delete;

    void Play(const board::SoundBlock& block);
    // Drains the resampler and fills silence up to virtual time t.
    void SilenceUntil(board::Time t);
    // Frames handed on so far.
    uint64_t Frames() const { return frames_; }
    // The frame of the stream at virtual time t.
    static uint64_t FrameAt(board::Time t);

private:
    void Drain();
    void Emit(const int16_t* samples, size_t frames, bool silence = false);
    void Silence(uint64_t frames);

    Output output_;
    soxr* soxr_ = nullptr;
    int rate_ = 0; // of the stretch under way (0: none)
    uint64_t frames_ = 0;
    std::vector<int16_t> buffer_;
};

} // namespace sim
