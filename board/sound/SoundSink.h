// Where the decoder's sound goes: a listener for the PCM the VS1001 model plays, stamped with
// virtual time. The sinks themselves (a WAV file, the audio device) live in the program.
//
// A block is 16-bit stereo PCM (left, right interleaved; a mono stream on both channels, each
// with its own volume) at the stream's own rate, after bass enhancer and volume. It starts at
// `start`; `follows` says it continues the previous block without a gap (same rate, no starvation
// between). Everything not covered by a block is silence, so a sink that wants a continuous
// recording fills each gap up to the next block's start, and at Finish up to the end of the run.
#pragma once

#include "../core/Time.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace board {

struct SoundBlock {
    Time start = 0;
    int rate = 0;
    int channels = 2;
    const int16_t* samples = nullptr;
    size_t frames = 0; // samples per channel
    bool follows = false;
};

class SoundSink {
public:
    virtual ~SoundSink() = default;
    virtual void Play(const SoundBlock& block) = 0;
    // The run has reached virtual time end: everything up to it has been played.
    virtual void Finish(Time end) { (void)end; }
};

// A recording with a timeline of its own (a file at a fixed rate), filled from the threads that
// decode: nothing waits for the blocks before it. The board's thread lays each block out in the
// board's order (Lay: where its samples go, known from its timing alone), and the block comes
// later with its samples and that place on the thread that decodes its stream (every reset of the
// decoder starts a stream): one stream's blocks in order, through one Writer, streams side by
// side through writers of their own.
class LaidSink {
public:
    // Where a block's samples go, as Lay decides; fresh: the block begins a run of its own (no
    // block before it that it follows), which begins at frame `at` of the recording after `gap`
    // frames of silence that are the run's to lay down.
    struct Place {
        uint64_t at = 0;
        uint64_t gap = 0;
        bool fresh = false;
    };
    // One stream's part of the recording, used by one thread at a time.
    class Writer {
    public:
        virtual ~Writer() = default;
        virtual void Write(const SoundBlock& block, const Place& place) = 0;
        // Nothing more comes through this writer: what it still holds goes out.
        virtual void End() = 0;
    };

    virtual ~LaidSink() = default;
    // On the board's thread, every block in order, before any writer sees it (samples unset).
    virtual Place Lay(const SoundBlock& block) = 0;
    // On any thread.
    virtual std::unique_ptr<Writer> NewWriter() = 0;
    // On the board's thread once every writer has ended: the run has reached end.
    virtual void Finish(Time end) = 0;
};

} // namespace board
