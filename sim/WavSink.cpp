#include "WavSink.h"

#include <sndfile.h>

namespace sim {

WavSink::WavSink() : stream_([this](const int16_t* s, size_t n, bool) { Write(s, n); }) {}

WavSink::~WavSink() {
    if (file_ != nullptr) {
        sf_close(file_);
    }
}

bool WavSink::Open(const std::string& path, std::string* error) {
    SF_INFO info{};
    info.samplerate = Resample44k::kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) {
        *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    return true;
}

void WavSink::Write(const int16_t* samples, size_t frames) {
    if (file_ == nullptr || failed_) {
        return;
    }
    if (sf_writef_short(file_, samples, static_cast<sf_count_t>(frames)) !=
        static_cast<sf_count_t>(frames)) {
        failed_ = true;
    }
}

void WavSink::Play(const board::SoundBlock& block) {
    stream_.Play(block);
}

void WavSink::Finish(board::Time end) {
    stream_.SilenceUntil(end);
}

bool WavSink::Close(std::string* error) {
    if (file_ == nullptr) {
        return true;
    }
    const bool closed = sf_close(file_) == 0;
    file_ = nullptr;
    if (failed_ || !closed) {
        *error = "write error";
        return false;
    }
    return true;
}

} // namespace sim
