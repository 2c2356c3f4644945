#include "SoundPipeline.h"

#include <algorithm>
#include <chrono>

namespace board {

namespace {

// Stereo 16-bit samples of the longest frame.
constexpr uint64_t kFramePcmBytes = 1152 * 2 * sizeof(int16_t);
// The output is woken for steps at most once a millisecond, or when this many wait: a board that
// runs ahead hands them on in batches, one at the real-time pace each as it comes.
constexpr size_t kBatchSteps = 64;
constexpr std::chrono::steady_clock::duration kWakeAfter = std::chrono::milliseconds(1);

} // namespace

SoundPipeline::SoundPipeline(int threads, int maxHeld) : maxHeld_(std::max(maxHeld, 1)) {
    if (threads <= 0) {
        return;
    }
    for (int i = 0; i < threads; ++i) {
        workers_.emplace_back([this] { Worker(); });
    }
    output_ = std::thread([this] { Output(); });
}

SoundPipeline::~SoundPipeline() {
    if (workers_.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    todoChanged_.notify_all();
    itemsChanged_.notify_all();
    outputChanged_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
    output_.join();
}

int SoundPipeline::MachineThreads() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, 16);
}

void SoundPipeline::AddSink(SoundSink* sink) {
    Wait();
    if (sink != nullptr && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) {
        sinks_.push_back(sink);
    }
}

void SoundPipeline::RemoveSink(SoundSink* sink) {
    Wait();
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

int SoundPipeline::PeakFramesHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peakHeld_;
}

uint64_t SoundPipeline::PeakBytesHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peakBytes_;
}

// ---------------------------------------------------------------- the board's side

void SoundPipeline::Push(Step step) {
    if (workers_.empty()) {
        Take(step);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    steps_.push_back(std::move(step));
    Published(lock);
}

void SoundPipeline::Published(std::unique_lock<std::mutex>& lock) {
    const auto now = std::chrono::steady_clock::now();
    if (steps_.size() >= kBatchSteps || now - woken_ >= kWakeAfter) {
        woken_ = now;
        lock.unlock();
        outputChanged_.notify_one();
    }
}

void SoundPipeline::Wait() {
    if (workers_.empty()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    outputChanged_.notify_one();
    boardChanged_.wait(lock, [this] { return steps_.empty() && !busy_; });
}

void SoundPipeline::Restart() {
    if (!workers_.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_) {
            current_->closed = true;
            itemsChanged_.notify_all();
        }
        current_.reset();
    }
    Step step;
    step.kind = Step::Kind::kRestart;
    Push(std::move(step));
}

void SoundPipeline::Frame(const uint8_t* bytes, const MpegFrame& frame, uint16_t vol, bool bass) {
    Step step;
    step.kind = Step::Kind::kFrame;
    step.frame = frame;
    step.vol = vol;
    step.bass = bass;
    if (workers_.empty()) {
        // Decoded here and now; the shaper is the stream's one decoder.
        shaper_.Decode(bytes, frame, piece_);
        shaper_.Shape(piece_.data(), static_cast<size_t>(frame.samples), 2, frame.rate, vol, bass);
        return;
    }
    Item item{std::vector<uint8_t>(bytes, bytes + frame.length), frame};
    std::unique_lock<std::mutex> lock(mutex_);
    if (held_ >= maxHeld_) {
        outputChanged_.notify_one(); // it may not have been woken for the last steps
        boardChanged_.wait(lock, [this] { return held_ < maxHeld_; });
    }
    if (!current_) {
        current_ = std::make_shared<Stream>();
        todo_.push_back(current_);
        todoChanged_.notify_one();
    }
    step.stream = current_;
    step.index = static_cast<int>(current_->items.size());
    current_->items.push_back(std::move(item));
    ++held_;
    heldBytes_ += kFramePcmBytes + static_cast<uint64_t>(frame.length);
    peakHeld_ = std::max(peakHeld_, held_);
    peakBytes_ = std::max(peakBytes_, heldBytes_);
    steps_.push_back(std::move(step));
    itemsChanged_.notify_all();
    Published(lock);
}

void SoundPipeline::Sine(uint64_t first, int frames, double period, int rate, uint16_t vol,
                         bool bass) {
    Step step;
    step.kind = Step::Kind::kSine;
    step.first = first;
    step.frames = frames;
    step.period = period;
    step.rate = rate;
    step.vol = vol;
    step.bass = bass;
    Push(std::move(step));
}

void SoundPipeline::Play(Time start, int rate, int from, int frames, bool follows) {
    Step step;
    step.kind = Step::Kind::kPlay;
    step.start = start;
    step.rate = rate;
    step.from = from;
    step.frames = frames;
    step.follows = follows;
    Push(std::move(step));
}

void SoundPipeline::Finish(Time end) {
    Step step;
    step.kind = Step::Kind::kFinish;
    step.start = end;
    Push(std::move(step));
    Wait();
}

// ---------------------------------------------------------------- the workers

void SoundPipeline::Worker() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        todoChanged_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
        if (stopping_) {
            return;
        }
        std::shared_ptr<Stream> stream = std::move(todo_.front());
        todo_.pop_front();
        auto decoder = std::make_unique<Vs1001Sound>();
        for (size_t i = 0;; ++i) {
            itemsChanged_.wait(
                lock, [&] { return stopping_ || stream->items.size() > i || stream->closed; });
            if (stopping_) {
                return;
            }
            if (i == stream->items.size()) {
                break; // closed, all decoded
            }
            // Items stay where they are while the board appends (a deque), and the output
            // frees a frame's bytes only once it is decoded here.
            const Item& item = stream->items[i];
            lock.unlock();
            std::vector<int16_t> pcm;
            decoder->Decode(item.bytes.data(), item.frame, pcm);
            lock.lock();
            stream->pcm.push_back(std::move(pcm));
            stream->decoded = static_cast<int>(i) + 1;
            outputChanged_.notify_one();
        }
    }
}

// ---------------------------------------------------------------- the output

void SoundPipeline::Output() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        outputChanged_.wait(lock, [this] { return stopping_ || !steps_.empty(); });
        if (stopping_) {
            return;
        }
        std::deque<Step> batch;
        batch.swap(steps_);
        busy_ = true;
        lock.unlock();
        for (Step& step : batch) {
            Take(step);
        }
        batch.clear(); // the streams let go outside the lock
        lock.lock();
        busy_ = false;
        boardChanged_.notify_one();
    }
}

void SoundPipeline::Take(Step& step) {
    switch (step.kind) {
    case Step::Kind::kRestart:
        shaper_.Restart();
        return;
    case Step::Kind::kFrame:
        TakeFrame(step);
        return;
    case Step::Kind::kSine:
        Vs1001Sound::Sine(step.first, static_cast<size_t>(step.frames), step.period, piece_);
        shaper_.Shape(piece_.data(), static_cast<size_t>(step.frames), 2, step.rate, step.vol,
                      step.bass);
        return;
    case Step::Kind::kPlay:
        PlayPiece(step);
        return;
    case Step::Kind::kFinish:
        for (SoundSink* sink : sinks_) {
            sink->Finish(step.start);
        }
        return;
    }
}

void SoundPipeline::TakeFrame(const Step& step) {
    Stream& stream = *step.stream;
    const size_t k = static_cast<size_t>(step.index);
    std::unique_lock<std::mutex> lock(mutex_);
    outputChanged_.wait(lock, [&] { return stopping_ || stream.decoded > step.index; });
    if (stopping_) {
        return;
    }
    piece_ = std::move(stream.pcm[k]);
    // The worker is past this frame: its bytes are no longer needed.
    std::vector<uint8_t>().swap(stream.items[k].bytes);
    --held_;
    heldBytes_ -= kFramePcmBytes + static_cast<uint64_t>(step.frame.length);
    lock.unlock();
    boardChanged_.notify_one();
    shaper_.Shape(piece_.data(), static_cast<size_t>(step.frame.samples), 2, step.frame.rate,
                  step.vol, step.bass);
}

void SoundPipeline::PlayPiece(const Step& step) {
    if (step.frames <= 0 || piece_.size() < 2 * static_cast<size_t>(step.from + step.frames)) {
        return;
    }
    SoundBlock block;
    block.start = step.start;
    block.rate = step.rate;
    block.channels = 2;
    block.samples = piece_.data() + 2 * step.from;
    block.frames = static_cast<size_t>(step.frames);
    block.follows = step.follows;
    for (SoundSink* sink : sinks_) {
        sink->Play(block);
    }
}

} // namespace board
