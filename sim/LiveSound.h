// Sound to the host's audio device (SDL2) while the jukebox runs at the wall clock's pace: the
// decoder's stream at 44100 Hz stereo (Resample44k) queued on the device as it plays.
//
// The device's clock and the wall clock drift apart, and the board's pace jitters; the queue
// absorbs both without letting the latency grow: sound is queued while less than kMaxQueued
// waits (what a faster producer would pile up beyond that is dropped), a queue that ran dry is
// primed with kTarget of silence before the next sound (so one late block does not click in
// every following one), and the silence of a gap is queued only up to kTarget. The latency thus
// stays between 0 and kMaxQueued over any length of run.
#pragma once

#include "../board/devices/SoundSink.h"
#include "Resample44k.h"

#include <cstdint>
#include <string>

namespace sim {

class LiveSound : public board::SoundSink {
public:
    static constexpr size_t kTarget = Resample44k::kRate / 10;   // 100 ms
    static constexpr size_t kLow = Resample44k::kRate / 100;     // 10 ms: ran dry
    static constexpr size_t kMaxQueued = Resample44k::kRate / 4; // 250 ms

    // What to queue of `frames` new frames when `queued` frames wait in the device.
    struct Plan {
        size_t preroll; // frames of silence first
        size_t take;    // frames of the new ones
    };
    static Plan PlanQueue(size_t queued, size_t frames, bool silence);

    LiveSound();
    ~LiveSound() override;
    LiveSound(const LiveSound&) = delete;
    LiveSound& operator=(const LiveSound&) = delete;

    // Opens the default audio device; false with SDL's reason in *error. The audio library's
    // own error printer (ALSA's, which writes to the error stream while SDL probes devices) is
    // silenced first: the reason that counts is SDL's, and the caller says it.
    bool Open(std::string* error);
    // The audio driver SDL chose ("alsa", "pulseaudio", ...), empty before Open.
    std::string DriverName() const;
    // Whether the opened device has gone (unplugged, its server ended).
    bool Lost() const;

    void Play(const board::SoundBlock& block) override;
    // Frames dropped so far (overruns).
    uint64_t Dropped() const { return dropped_; }

private:
    void Queue(const int16_t* samples, size_t frames, bool silence);

    Resample44k stream_;
    uint32_t device_ = 0;
    bool sdlStarted_ = false;
    uint64_t dropped_ = 0;
};

} // namespace sim
