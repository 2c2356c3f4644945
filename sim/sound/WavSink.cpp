#include "sim/sound/WavSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

// The samples are written as they lie in memory: a WAV file's are little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint64_t kFrameBytes = 2 * sizeof(int16_t);

void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

// Writes all of it at offset; 0, or the errno of the failure.
int WriteAll(int fd, const void* data, size_t bytes, uint64_t offset) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd, p, bytes, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        p += n;
        bytes -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return 0;
}

} // namespace

// One stream's runs, converted and written at their places in batches. A run at a rate other
// than 44100 Hz is converted on the writer's own thread, beside the decoding, the stream's
// blocks handed over through a short queue (kQueued blocks; the decoding waits when it is
// full). From the first such block on, the writer's every block goes that way, so they stay in
// order.
class WavSink::StreamWriter : public board::LaidSink::Writer {
public:
    static constexpr size_t kQueued = 32;

    explicit StreamWriter(WavSink& sink) : sink_(sink) { batch_.reserve(2 * kBatch + 2 * 4096); }
    ~StreamWriter() override {
        if (helper_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                abandoned_ = true; // the sink may be gone: nothing more is written
            }
            changed_.notify_all();
            helper_.join();
        }
    }

    void Write(const board::SoundBlock& block, const Place& place) override {
        if (block.frames == 0 || block.rate <= 0) {
            return;
        }
        if (!helper_.joinable() && block.rate == Resample44k::kRate) {
            Convert(block.samples, block.frames, block.rate, place);
            return;
        }
        if (!helper_.joinable()) {
            helper_ = std::thread([this] { Help(); });
        }
        Item item;
        item.frames = block.frames;
        item.rate = block.rate;
        item.place = place;
        std::unique_lock<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
            item.samples = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        item.samples.assign(block.samples, block.samples + 2 * block.frames);
        lock.lock();
        if (queue_.size() >= kQueued) {
            changed_.wait(lock, [this] { return queue_.size() < kQueued; });
        }
        queue_.push_back(std::move(item));
        changed_.notify_all();
    }
    void End() override {
        if (!helper_.joinable()) {
            EndRun();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Item last;
            last.end = true;
            queue_.push_back(std::move(last));
        }
        changed_.notify_all();
        helper_.join();
    }

private:
    struct Item {
        std::vector<int16_t> samples;
        size_t frames = 0;
        int rate = 0;
        Place place;
        bool end = false;
    };

    void Help() {
        std::deque<Item> items;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                for (Item& item : items) {
                    if (spare_.size() < kQueued) {
                        spare_.push_back(std::move(item.samples));
                    }
                }
                items.clear();
                changed_.wait(lock, [this] { return abandoned_ || !queue_.empty(); });
                if (abandoned_) {
                    return;
                }
                items.swap(queue_);
            }
            changed_.notify_all(); // room for the decoding
            for (const Item& item : items) {
                if (item.end) {
                    EndRun();
                    return;
                }
                Convert(item.samples.data(), item.frames, item.rate, item.place);
            }
        }
    }
    void Convert(const int16_t* samples, size_t frames, int rate, const Place& place) {
        if (place.fresh) {
            EndRun();
            sink_.SilenceAt(place.at - place.gap, place.gap);
            at_ = place.at;
            run_.Start(rate);
        }
        if (!run_.Running()) {
            return; // a block that follows one this writer never had
        }
        run_.Put(samples, frames, batch_);
        if (batch_.size() >= 2 * kBatch) {
            Flush();
        }
    }
    void EndRun() {
        if (run_.Running()) {
            run_.End(batch_);
            Flush();
        }
    }
    void Flush() {
        const size_t frames = batch_.size() / 2;
        sink_.WriteAt(at_, batch_.data(), frames);
        at_ += frames;
        batch_.clear();
    }

    WavSink& sink_;
    Run44k run_;
    uint64_t at_ = 0; // where the batch goes
    std::vector<int16_t> batch_;
    // the hand-over to the helper
    std::thread helper_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    std::vector<std::vector<int16_t>> spare_; // sample buffers to fill again
    bool abandoned_ = false;
};

WavSink::~WavSink() {
    std::string error;
    Close(&error);
}

bool WavSink::Open(const std::string& path, std::string* error) {
    // Written at places, not in order: a pipe or a terminal cannot take it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    struct stat info {};
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) < 0 || ::fstat(fd, &info) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    fd_ = fd;
    regular_ = S_ISREG(info.st_mode);
    const uint64_t size = regular_ ? static_cast<uint64_t>(info.st_size) : 0;
    oldFrames_ = size > kHeaderBytes ? (size - kHeaderBytes + kFrameBytes - 1) / kFrameBytes : 0;
    // The header is written at the end: until then the file is no WAV at all (zeros where the
    // header goes), so that a run cut short, or an older file written over, never looks whole.
    if (regular_) {
        static const uint8_t kUnfinished[kHeaderBytes] = {};
        if (const int e = WriteAll(fd_, kUnfinished, sizeof kUnfinished, 0); e != 0) {
            *error = "cannot write " + path + ": " + std::strerror(e);
            ::close(fd_);
            fd_ = -1;
            return false;
        }
    }
    return true;
}

board::LaidSink::Place WavSink::Lay(const board::SoundBlock& block) {
    return timeline_.Lay(block);
}

std::unique_ptr<board::LaidSink::Writer> WavSink::NewWriter() {
    return std::make_unique<StreamWriter>(*this);
}

void WavSink::Finish(board::Time end) {
    const uint64_t before = timeline_.End();
    SilenceAt(before, timeline_.EndAt(end));
}

void WavSink::WriteAt(uint64_t at, const int16_t* samples, size_t frames) {
    if (fd_ < 0 || frames == 0) {
        return;
    }
    if (const int e = WriteAll(fd_, samples, frames * kFrameBytes, kHeaderBytes + at * kFrameBytes);
        e != 0) {
        int none = 0;
        error_.compare_exchange_strong(none, e);
    }
}

void WavSink::SilenceAt(uint64_t at, uint64_t frames) {
    // Only over what the file held: beyond it the hole is silence already.
    const uint64_t end = std::min(at + frames, oldFrames_);
    static const std::vector<int16_t> zeros(2 * kBatch, 0);
    for (uint64_t f = at; f < end; f += kBatch) {
        WriteAt(f, zeros.data(), static_cast<size_t>(std::min<uint64_t>(end - f, kBatch)));
    }
}

bool WavSink::Close(std::string* error) {
    if (fd_ < 0) {
        return true;
    }
    const uint64_t data = timeline_.End() * kFrameBytes;
    int e = error_.load();
    // Cut to the sound's length (what the file held beyond it goes; silence at the end is a
    // hole as well).
    if (e == 0 && regular_ && ::ftruncate(fd_, static_cast<off_t>(kHeaderBytes + data)) != 0) {
        e = errno;
    }
    // The sizes saturate beyond what the header's 32 bits hold (some 6.7 hours): the samples
    // are all there, and readers that go by the file's length read them.
    const uint32_t dataSize = static_cast<uint32_t>(std::min<uint64_t>(data, 0xFFFFFFFFu - 36));
    uint8_t header[kHeaderBytes];
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, 36 + dataSize);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);                     // the format chunk's size
    Put16(header + 20, 1);                      // PCM
    Put16(header + 22, 2);                      // channels
    Put32(header + 24, Resample44k::kRate);     // frames a second
    Put32(header + 28, Resample44k::kRate * 4); // bytes a second
    Put16(header + 32, 4);                      // bytes a frame
    Put16(header + 34, 16);                     // bits a sample
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, dataSize);
    if (e == 0) {
        e = WriteAll(fd_, header, sizeof header, 0);
    }
    if (::close(fd_) != 0 && e == 0) {
        e = errno;
    }
    fd_ = -1;
    if (e != 0) {
        *error = std::strerror(e);
        return false;
    }
    return true;
}

} // namespace sim
