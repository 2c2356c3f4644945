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
// A worker tells what it has done after this many steps of a batch, so that the board, held
// back by the frames not yet decoded, goes on while a long batch is still being decoded.
constexpr int kDoneEvery = 32;
// With laid sinks alone the board sends its steps this many at a time (one lock, one wake).
constexpr size_t kSendSteps = 64;
// Frames' byte buffers the workers hand back for the board to fill again, at most.
constexpr size_t kSpareBuffers = 1024;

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
        if (current_) {
            current_->changed.notify_all();
        }
    }
    todoChanged_.notify_all();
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

bool SoundPipeline::AddSink(LaidSink* sink) {
    Wait();
    if (sink != nullptr && std::find(laid_.begin(), laid_.end(), sink) == laid_.end()) {
        if (laid_.size() == kMaxLaid) {
            return false;
        }
        laid_.push_back(sink);
    }
    return true;
}

void SoundPipeline::RemoveSink(LaidSink* sink) {
    Wait();
    // Every worker is idle: the stream under way is the board's to touch.
    if (work_) {
        work_->EndWriters(sink);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_) {
            current_->work.EndWriters(sink);
        }
    }
    laid_.erase(std::remove(laid_.begin(), laid_.end(), sink), laid_.end());
}

int SoundPipeline::PeakFramesHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peakHeld_;
}

uint64_t SoundPipeline::PeakBytesHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peakBytes_;
}

// ---------------------------------------------------------------- one stream's work

const SoundBlock* SoundPipeline::Work::Take(Step& step) {
    switch (step.kind) {
    case Step::Kind::kFrame:
        sound_.Decode(step.bytes.data(), step.frame, piece_);
        sound_.Shape(piece_.data(), static_cast<size_t>(step.frame.samples), 2, step.frame.rate,
                     step.vol, step.bass);
        return nullptr;
    case Step::Kind::kSine:
        Vs1001Sound::Sine(step.first, step.block.frames, step.period, piece_);
        sound_.Shape(piece_.data(), step.block.frames, 2, step.block.rate, step.vol, step.bass);
        return nullptr;
    case Step::Kind::kPlay:
        break;
    }
    const size_t end = static_cast<size_t>(step.from) + step.block.frames;
    if (piece_.size() < 2 * end) {
        return nullptr;
    }
    block_ = step.block;
    block_.samples = piece_.data() + 2 * step.from;
    for (const auto& [sink, place] : step.places) {
        WriterFor(sink).Write(block_, place);
    }
    return &block_;
}

LaidSink::Writer& SoundPipeline::Work::WriterFor(LaidSink* sink) {
    for (auto& [s, writer] : writers_) {
        if (s == sink) {
            return *writer;
        }
    }
    writers_.emplace_back(sink, sink->NewWriter());
    return *writers_.back().second;
}

void SoundPipeline::Work::EndWriters(LaidSink* only) {
    for (auto it = writers_.begin(); it != writers_.end();) {
        if (only == nullptr || it->first == only) {
            it->second->End();
            it = writers_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- the board's side

SoundPipeline::Stream& SoundPipeline::Current() {
    if (!current_) {
        current_ = std::make_shared<Stream>();
        todo_.push_back(current_);
        todoChanged_.notify_one();
    }
    return *current_;
}

void SoundPipeline::PushStep(Step step, std::unique_lock<std::mutex>& lock) {
    (void)lock;
    Stream& stream = Current();
    stream.steps.push_back(std::move(step));
    ++stream.pushed;
    ++pending_;
    if (stream.waiting) {
        stream.changed.notify_one();
    }
}

void SoundPipeline::PushOut(OutStep step, std::unique_lock<std::mutex>& lock) {
    out_.push_back(std::move(step));
    Published(lock);
}

void SoundPipeline::Published(std::unique_lock<std::mutex>& lock) {
    const auto now = std::chrono::steady_clock::now();
    if (out_.size() >= kBatchSteps || now - woken_ >= kWakeAfter) {
        woken_ = now;
        (void)lock;
        outputChanged_.notify_one();
    }
}

void SoundPipeline::Release(uint64_t bytes) {
    --held_;
    heldBytes_ -= bytes;
    if (boardWaits_) {
        boardChanged_.notify_one();
    }
}

void SoundPipeline::Wait() {
    if (workers_.empty()) {
        return;
    }
    Send();
    std::unique_lock<std::mutex> lock(mutex_);
    outputChanged_.notify_one();
    boardWaits_ = true;
    boardChanged_.wait(lock, [this] { return pending_ == 0 && out_.empty() && !outputBusy_; });
    boardWaits_ = false;
}

void SoundPipeline::Restart() {
    pieceFrames_ = 0;
    if (workers_.empty()) {
        if (work_) {
            work_->EndWriters();
            work_.reset();
        }
        return;
    }
    Send();
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_) {
        current_->closed = true;
        ++pending_; // its writers' end
        if (current_->waiting) {
            current_->changed.notify_one();
        }
        current_.reset();
    }
}

void SoundPipeline::Frame(const uint8_t* bytes, const MpegFrame& frame, uint16_t vol, bool bass) {
    Step step;
    step.kind = Step::Kind::kFrame;
    if (!spareBytes_.empty()) {
        step.bytes = std::move(spareBytes_.back());
        spareBytes_.pop_back();
    }
    step.bytes.assign(bytes, bytes + frame.length);
    step.frame = frame;
    step.vol = vol;
    step.bass = bass;
    step.block.rate = frame.rate;
    step.block.frames = static_cast<size_t>(frame.samples);
    pieceFrames_ = frame.samples;
    if (workers_.empty()) {
        if (!work_) {
            work_ = std::make_unique<Work>();
        }
        work_->Take(step);
        spareBytes_.push_back(std::move(step.bytes));
        return;
    }
    HandOn(std::move(step), static_cast<uint64_t>(frame.length));
}

void SoundPipeline::HandOn(Step step, uint64_t bytes) {
    step.ordered = !sinks_.empty();
    const bool piece = step.kind != Step::Kind::kPlay;
    step.weight = bytes + (step.ordered ? kFramePcmBytes : 0);
    if (!step.ordered) {
        if (piece) {
            ++unsentPieces_;
            unsentBytes_ += step.weight;
        }
        unsent_.push_back(std::move(step));
        if (unsent_.size() >= kSendSteps ||
            unsentPieces_ >= std::min<int>(Bound(false), kSendSteps)) {
            Send();
        }
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    OutStep out;
    if (piece) {
        if (held_ >= maxHeld_) {
            outputChanged_.notify_one(); // it may not have been woken for the last steps
            boardWaits_ = true;
            boardChanged_.wait(lock, [&] { return held_ < maxHeld_; });
            boardWaits_ = false;
        }
        ++held_;
        heldBytes_ += step.weight;
        peakHeld_ = std::max(peakHeld_, held_);
        peakBytes_ = std::max(peakBytes_, heldBytes_);
        out.kind = OutStep::Kind::kRelease;
        out.bytes = step.weight;
    } else {
        out.kind = OutStep::Kind::kPlay;
        out.block = step.block;
    }
    PushStep(std::move(step), lock);
    out.stream = current_;
    out.index = current_->pushed - 1;
    PushOut(std::move(out), lock);
}

void SoundPipeline::Send() {
    if (unsent_.empty()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const int bound = Bound(false);
    if (held_ > 0 && held_ + unsentPieces_ > bound) {
        boardWaits_ = true;
        boardChanged_.wait(lock, [&] { return held_ == 0 || held_ + unsentPieces_ <= bound; });
        boardWaits_ = false;
    }
    held_ += unsentPieces_;
    heldBytes_ += unsentBytes_;
    peakHeld_ = std::max(peakHeld_, held_);
    peakBytes_ = std::max(peakBytes_, heldBytes_);
    Stream& stream = Current();
    for (Step& step : unsent_) {
        stream.steps.push_back(std::move(step));
    }
    stream.pushed += unsent_.size();
    pending_ += unsent_.size();
    if (stream.waiting) {
        stream.changed.notify_one();
    }
    if (spareBytes_.empty()) {
        spareBytes_.swap(returnedBytes_);
    }
    lock.unlock();
    unsent_.clear();
    unsentPieces_ = 0;
    unsentBytes_ = 0;
}

void SoundPipeline::Sine(uint64_t first, int frames, double period, int rate, uint16_t vol,
                         bool bass) {
    Step step;
    step.kind = Step::Kind::kSine;
    step.first = first;
    step.period = period;
    step.vol = vol;
    step.bass = bass;
    step.block.rate = rate;
    step.block.frames = static_cast<size_t>(std::max(frames, 0));
    pieceFrames_ = std::max(frames, 0);
    if (workers_.empty()) {
        if (!work_) {
            work_ = std::make_unique<Work>();
        }
        work_->Take(step);
        return;
    }
    HandOn(std::move(step));
}

void SoundPipeline::Play(Time start, int rate, int from, int frames, bool follows) {
    if (frames <= 0 || from < 0 || from + frames > pieceFrames_ || !HasSinks()) {
        return;
    }
    Step step;
    step.kind = Step::Kind::kPlay;
    step.block.start = start;
    step.block.rate = rate;
    step.block.frames = static_cast<size_t>(frames);
    step.block.follows = follows;
    step.from = from;
    for (LaidSink* sink : laid_) {
        step.places.at[step.places.count++] = {sink, sink->Lay(step.block)};
    }
    if (workers_.empty()) {
        if (const SoundBlock* block = work_->Take(step)) {
            PlayOrdered(*block);
        }
        return;
    }
    HandOn(std::move(step));
}

void SoundPipeline::Finish(Time end) {
    if (workers_.empty()) {
        if (work_) {
            work_->EndWriters();
        }
        for (SoundSink* sink : sinks_) {
            sink->Finish(end);
        }
    } else {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!sinks_.empty()) {
                OutStep out;
                out.kind = OutStep::Kind::kFinish;
                out.block.start = end;
                PushOut(std::move(out), lock);
            }
        }
        Wait();
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_) {
            current_->work.EndWriters(); // its worker is idle
        }
    }
    for (LaidSink* sink : laid_) {
        sink->Finish(end);
    }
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
        Stream& s = *stream;
        for (;;) {
            if (s.steps.empty() && !s.closed) {
                s.waiting = true;
                s.changed.wait(lock, [&] { return stopping_ || !s.steps.empty() || s.closed; });
                s.waiting = false;
            }
            if (stopping_) {
                return;
            }
            if (s.steps.empty()) {
                // Closed and all done: what the writers still hold goes out.
                lock.unlock();
                s.work.EndWriters();
                lock.lock();
                --pending_;
                if (boardWaits_) {
                    boardChanged_.notify_one();
                }
                break;
            }
            std::deque<Step> batch;
            batch.swap(s.steps);
            lock.unlock();
            // Steps done and frames let go since the last telling, their byte buffers.
            uint64_t done = 0, released = 0, releasedBytes = 0;
            std::vector<std::vector<uint8_t>> spare;
            auto tell = [&] {
                for (auto& buffer : spare) {
                    if (returnedBytes_.size() == kSpareBuffers) {
                        break;
                    }
                    returnedBytes_.push_back(std::move(buffer));
                }
                spare.clear();
                s.done += done;
                pending_ -= done;
                held_ -= static_cast<int>(released);
                heldBytes_ -= releasedBytes;
                done = released = releasedBytes = 0;
                if (boardWaits_) {
                    boardChanged_.notify_one();
                }
                if (outputWaits_) {
                    outputChanged_.notify_one();
                }
            };
            for (Step& step : batch) {
                const SoundBlock* block = s.work.Take(step);
                ++done;
                if (step.ordered) {
                    // The output waits for this step: told at once.
                    std::vector<int16_t> pcm;
                    if (block != nullptr) {
                        pcm.assign(block->samples, block->samples + 2 * block->frames);
                    }
                    lock.lock();
                    if (step.kind == Step::Kind::kPlay) {
                        s.pcm.push_back(std::move(pcm));
                    }
                    tell();
                    lock.unlock();
                    continue;
                }
                if (step.kind != Step::Kind::kPlay) {
                    ++released;
                    releasedBytes += step.weight;
                }
                if (step.kind == Step::Kind::kFrame) {
                    spare.push_back(std::move(step.bytes));
                }
                if (done >= kDoneEvery) {
                    lock.lock();
                    tell();
                    lock.unlock();
                }
            }
            batch.clear(); // the frames' bytes freed outside the lock
            lock.lock();
            tell();
        }
    }
}

// ---------------------------------------------------------------- the output

void SoundPipeline::Output() {
    std::unique_lock<std::mutex> lock(mutex_);
    auto await = [&](auto ready) {
        if (!ready()) {
            outputWaits_ = true;
            outputChanged_.wait(lock, [&] { return stopping_ || ready(); });
            outputWaits_ = false;
        }
        return !stopping_;
    };
    for (;;) {
        outputChanged_.wait(lock, [this] { return stopping_ || !out_.empty(); });
        if (stopping_) {
            return;
        }
        std::deque<OutStep> batch;
        batch.swap(out_);
        outputBusy_ = true;
        for (OutStep& step : batch) {
            Stream* s = step.stream.get();
            switch (step.kind) {
            case OutStep::Kind::kRelease:
                if (!await([&] { return s->done > step.index; })) {
                    return;
                }
                Release(step.bytes);
                break;
            case OutStep::Kind::kPlay: {
                if (!await([&] { return !s->pcm.empty(); })) {
                    return;
                }
                std::vector<int16_t> pcm = std::move(s->pcm.front());
                s->pcm.pop_front();
                lock.unlock();
                if (!pcm.empty()) {
                    step.block.samples = pcm.data();
                    PlayOrdered(step.block);
                }
                lock.lock();
                break;
            }
            case OutStep::Kind::kFinish:
                lock.unlock();
                for (SoundSink* sink : sinks_) {
                    sink->Finish(step.block.start);
                }
                lock.lock();
                break;
            }
        }
        lock.unlock();
        batch.clear(); // the streams let go outside the lock
        lock.lock();
        outputBusy_ = false;
        if (boardWaits_) {
            boardChanged_.notify_one();
        }
    }
}

void SoundPipeline::PlayOrdered(const SoundBlock& block) {
    for (SoundSink* sink : sinks_) {
        sink->Play(block);
    }
}

} // namespace board
