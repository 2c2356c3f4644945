// The --wav output: everything the decoder plays, through libsndfile into a WAV file of 16-bit
// stereo at 44100 Hz (Resample44k makes the stream), as long as the virtual time of the run.
#pragma once

#include "../board/devices/SoundSink.h"
#include "Resample44k.h"

#include <string>

struct sf_private_tag;

namespace sim {

class WavSink : public board::SoundSink {
public:
    WavSink();
    ~WavSink() override;
    WavSink(const WavSink&) = delete;
    WavSink& operator=(const WavSink&) = delete;

    // Creates the file; false with the reason in *error.
    bool Open(const std::string& path, std::string* error);
    // Closes the file; false (with the reason) if a write failed on the way.
    bool Close(std::string* error);

    void Play(const board::SoundBlock& block) override;
    void Finish(board::Time end) override;

private:
    void Write(const int16_t* samples, size_t frames);

    Resample44k stream_;
    sf_private_tag* file_ = nullptr;
    bool failed_ = false;
};

} // namespace sim
