// The --wav output: everything the decoder plays, as a WAV file of 16-bit stereo at 44100 Hz, as
// long as the virtual time of the run (the stream Resample44k describes, frame for frame).
//
// The file is written where each sample belongs, by the threads that decode the sound: the
// board's thread lays every block out in order (Lay, by Timeline44k's rule), and each stream's
// writer converts its runs to 44100 Hz and writes them at their places (pwrite), a batch of
// kBatch frames at a time. Nothing waits for an earlier stream. A stream at a rate other than
// 44100 Hz is converted by a thread of its writer's own, beside its decoding: libsoxr takes
// about as long as the decoder (bench/album_bench.cpp at 32 kHz). The header (the sizes) is
// written at Close.
//
// A file that exists is written over, not truncated first: a file system that allocates late
// (ext4) writes a file truncated to nothing out to disk when it is closed (a sizeable part of an
// album's run: docs/design.md), and allocates it anew. So each silence is written as zeros where
// the file held something before, and left as a hole, which reads as zeros, beyond; at Close the
// file is cut to the sound's length. The file must be seekable (a pipe is refused at Open).
#pragma once

#include "board/sound/SoundSink.h"
#include "sim/sound/Resample44k.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace sim {

class WavSink : public board::LaidSink {
public:
    static constexpr size_t kBatch = 16384;
    static constexpr uint64_t kHeaderBytes = 44;

    WavSink() = default;
    ~WavSink() override;
    WavSink(const WavSink&) = delete;
    WavSink& operator=(const WavSink&) = delete;

    // Creates the file; false with the reason in *error.
    bool Open(const std::string& path, std::string* error);
    // Sizes the file to the sound laid out and writes the header; false (with the reason) if a
    // write failed.
    bool Close(std::string* error);

    Place Lay(const board::SoundBlock& block) override;
    std::unique_ptr<Writer> NewWriter() override;
    void Finish(board::Time end) override;

private:
    class StreamWriter;
    // Frames [at, at + frames) of the sound (any thread).
    void WriteAt(uint64_t at, const int16_t* samples, size_t frames);
    // Frames [at, at + frames) are silence (any thread).
    void SilenceAt(uint64_t at, uint64_t frames);

    int fd_ = -1;
    bool regular_ = false;      // a regular file (not /dev/null): cut to length at Close
    uint64_t oldFrames_ = 0;    // frames the file held before: silence there is written
    std::atomic<int> error_{0}; // errno of the first write that failed
    Timeline44k timeline_;      // the board's: where the blocks go
};

} // namespace sim
