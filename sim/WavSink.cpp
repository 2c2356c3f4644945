#include "WavSink.h"

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

WavSink::WavSink() : stream_([this](const int16_t* s, size_t n, bool) { Take(s, n); }) {}

WavSink::~WavSink() {
    std::string error;
    Close(&error);
}

bool WavSink::Open(const std::string& path, std::string* error) {
    SF_INFO info{};
    info.samplerate = Resample44k::kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The file is opened here, not by libsndfile, so that a failure is told in the system's
    // words ("No such file or directory"), like every other output's.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        ::close(fd);
        return false;
    }
    batch_.reserve(2 * kBatch);
    writer_ = std::thread([this] { Writer(); });
    return true;
}

void WavSink::Take(const int16_t* samples, size_t frames) {
    if (file_ == nullptr) {
        return;
    }
    while (frames > 0) {
        const size_t n = std::min(frames, kBatch - batch_.size() / 2);
        batch_.insert(batch_.end(), samples, samples + 2 * n);
        samples += 2 * n;
        frames -= n;
        if (batch_.size() == 2 * kBatch) {
            HandOver();
        }
    }
}

void WavSink::HandOver() {
    if (batch_.empty()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueued; });
    queue_.push_back(std::move(batch_));
    batch_ = {};
    batch_.reserve(2 * kBatch);
    changed_.notify_all();
}

void WavSink::Writer() {
    for (;;) {
        std::vector<int16_t> samples;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            if (queue_.empty()) {
                return;
            }
            samples = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
        }
        const sf_count_t frames = static_cast<sf_count_t>(samples.size() / 2);
        if (sf_writef_short(file_, samples.data(), frames) != frames) {
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
        }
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
    HandOver();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    writer_.join();
    const bool closed = sf_close(file_) == 0;
    file_ = nullptr;
    if (failed_ || !closed) {
        *error = "write error";
        return false;
    }
    return true;
}

} // namespace sim
