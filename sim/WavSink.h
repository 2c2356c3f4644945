// The --wav output: everything the decoder plays, through libsndfile into a WAV file of 16-bit
// stereo at 44100 Hz (Resample44k makes the stream), as long as the virtual time of the run.
//
// The file is written by a thread of its own, in batches of kBatch frames handed over through
// a bounded queue, so the board's thread does not wait for the disk (at most kQueued batches
// wait; beyond that the board's thread waits for the writer, so memory stays bounded). The
// samples and their order are the same as a direct write's.
#pragma once

#include "../board/devices/SoundSink.h"
#include "Resample44k.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sf_private_tag;

namespace sim {

class WavSink : public board::SoundSink {
public:
    static constexpr size_t kBatch = 16384;
    static constexpr size_t kQueued = 8;

    WavSink();
    ~WavSink() override;
    WavSink(const WavSink&) = delete;
    WavSink& operator=(const WavSink&) = delete;

    // Creates the file; false with the reason in *error.
    bool Open(const std::string& path, std::string* error);
    // Writes what is left and closes the file; false (with the reason) if a write failed.
    bool Close(std::string* error);

    void Play(const board::SoundBlock& block) override;
    void Finish(board::Time end) override;

private:
    void Take(const int16_t* samples, size_t frames);
    void HandOver();
    void Writer();

    Resample44k stream_;
    sf_private_tag* file_ = nullptr;
    std::vector<int16_t> batch_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<int16_t>> queue_;
    bool closing_ = false;
    bool failed_ = false; // under mutex_
    std::thread writer_;
};

} // namespace sim
