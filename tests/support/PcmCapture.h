// A sound sink for tests: keeps every block the decoder hands on, and the samples in one row.
#pragma once

#include "board/sound/SoundSink.h"

#include <cstdint>
#include <vector>

class PcmCapture : public board::SoundSink {
public:
    struct Block {
        board::Time start;
        int rate;
        size_t frames;
        bool follows;
    };
    void Play(const board::SoundBlock& b) override {
        blocks.push_back(Block{b.start, b.rate, b.frames, b.follows});
        samples.insert(samples.end(), b.samples, b.samples + b.frames * 2);
    }
    void Finish(board::Time end) override { finishedAt = end; }

    std::vector<Block> blocks;
    std::vector<int16_t> samples; // stereo, interleaved
    board::Time finishedAt = -1;
};
