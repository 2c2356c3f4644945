// Sound to the host's audio device (SDL2) while the jukebox runs at the wall clock's pace: the
// decoder's stream at 44100 Hz stereo (Resample44k) queued on the device as it plays.
//
// The device's clock and the wall clock drift apart, and the board's pace jitters; the queue
// absorbs both without letting the latency grow: sound is queued while less than kMaxQueued
// waits (what a faster producer would pile up beyond that is dropped), a queue that ran dry is
// primed with kTarget of silence before the next sound (so one late block does not click in
// every following one), and the silence of a gap is queued only up to kTarget. The latency thus
// stays between 0 and kMaxQueued over any length of run.
//
// A device that goes away (unplugged, its sound server ended: SDL then stops it, as it reports
// with SDL_AUDIODEVICEREMOVED) is closed and opened again every kRetryEvery of wall clock, as is
// one that could not be opened at the start, until one opens: on a thread of its own, so that a
// slow open blocks neither the firmware nor the front end. Meanwhile the sound is dropped and
// Status() says so; the queue then starts again from its priming.
#pragma once

#include "board/sound/SoundSink.h"
#include "sim/sound/Resample44k.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

class LiveSound : public board::SoundSink {
public:
    static constexpr size_t kTarget = Resample44k::kRate / 10;   // 100 ms
    static constexpr size_t kLow = Resample44k::kRate / 100;     // 10 ms: ran dry
    static constexpr size_t kMaxQueued = Resample44k::kRate / 4; // 250 ms
    static constexpr std::chrono::milliseconds kRetryEvery{2000};

    // What to queue of `frames` new frames when `queued` frames wait in the device.
    struct Plan {
        size_t preroll; // frames of silence first
        size_t take;    // frames of the new ones
    };
    static Plan PlanQueue(size_t queued, size_t frames, bool silence);

    explicit LiveSound(std::chrono::milliseconds retryEvery = kRetryEvery);
    ~LiveSound() override;
    LiveSound(const LiveSound&) = delete;
    LiveSound& operator=(const LiveSound&) = delete;

    // Opens the default audio device; false with SDL's reason in *error. The audio library's
    // own error printer (ALSA's, which writes to the error stream while SDL probes devices) is
    // silenced first: the reason that counts is SDL's, and the caller says it. When SDL's audio
    // started but no device opened, it goes on trying (Retrying()).
    bool Open(std::string* error);
    // Whether a device is being looked for: after a failed open, or after losing it.
    bool Retrying() const;
    // The audio driver SDL chose ("alsa", "pulseaudio", ...), empty before Open.
    std::string DriverName() const;
    // In words, for a status line: "sound: DRIVER", "sound: device lost, retrying" or
    // "no sound device (REASON), retrying".
    std::string Status() const;
    // Devices opened again after a loss or a failed open, so far.
    uint64_t Reopened() const;

    void Play(const board::SoundBlock& block) override;
    // Frames dropped so far (overruns).
    uint64_t Dropped() const { return dropped_; }

private:
    void Queue(const int16_t* samples, size_t frames, bool silence);
    // A device of the stream's format, or 0 with SDL's reason.
    static uint32_t OpenDevice(std::string* error);
    // Whether the open device has stopped (the mutex held).
    bool GoneLocked() const;
    void Retry();

    Resample44k stream_;
    const std::chrono::milliseconds retryEvery_;
    bool sdlStarted_ = false;
    uint64_t dropped_ = 0;

    mutable std::mutex mutex_; // what follows, and every call on the device
    std::condition_variable wake_;
    uint32_t device_ = 0;
    bool everOpened_ = false;
    std::string why_; // the last failed open's reason
    uint64_t reopened_ = 0;
    bool stopping_ = false;
    std::thread retry_;
};

} // namespace sim
