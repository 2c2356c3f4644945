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

} // namespace board
