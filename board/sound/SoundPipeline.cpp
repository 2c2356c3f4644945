/*
 * Each call from the board becomes a Step. Take either runs it at once through Do or adds it to
 * unsent_, which Send moves to the stream under way. Worker takes streams from ready_ and runs
 * their steps through the same Do, so both modes share one path to the sinks. A play refers to the
 * piece left by the last frame or sine step of its stream, so steps must stay in order. mutex_
 * guards the queues, counters and stream flags, but Do reads sinks_ without it, so the sink lists
 * change only after Wait.
 */
#include "SoundPipeline.h"

#include <algorithm>

namespace board {

namespace {

// Steps in a batch at most: the board, held back by the pieces not yet done, goes on as soon as
// a worker has done a batch of a stream far behind it.
constexpr size_t kSendSteps = 64;
// Batches kept to be filled again, at most.
constexpr size_t kSpareBatches = 512;

} // namespace

// With threads at 0 or below no worker starts, and an empty workers_ is what the other methods
// test to work on the calling thread.
SoundPipeline::SoundPipeline(int threads, int maxHeld) : maxHeld_(std::max(maxHeld, 1)) {
    for (int i = 0; i < threads; ++i) {
        workers_.emplace_back([this] { Worker(); });
    }
}

SoundPipeline::~SoundPipeline() {
    {
        // The flag is set under the lock so that a worker between testing its condition and going
        // to sleep cannot miss the wake-up. A worker leaves after the batch it is on; batches
        // still queued are not done.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workChanged_.notify_all();
    turnChanged_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
}

int SoundPipeline::MachineThreads() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may give 0, which becomes -1 and is raised to 1. With 8 cores the
    // result is 7, with 32 it is 16.
    return std::clamp(cores - 1, 1, 16);
}

void SoundPipeline::AddSink(SoundSink* sink) {
    Wait();
    if (sink != nullptr && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) {
        sinks_.push_back(sink);
    }
    OrderFromHere();
}

void SoundPipeline::RemoveSink(SoundSink* sink) {
    Wait();
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
    OrderFromHere();
}

bool SoundPipeline::AddSink(LaidSink* sink) {
    Wait();
    if (sink != nullptr && std::find(laid_.begin(), laid_.end(), sink) == laid_.end()) {
        // The limit is tested only for a sink not yet in the list, so adding a known one again
        // gives true even when the list is full. Play relies on this limit when it fills the fixed
        // array of places.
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
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_) {
        current_->sound.EndWriters(sink);
    }
    laid_.erase(std::remove(laid_.begin(), laid_.end(), sink), laid_.end());
}

// Streams started without ordered sinks do not move turn_ on when they end. If streams 0 to 4 ran
// that way and a sink comes during stream 5, turn_ must jump to 5, or that stream's worker would
// wait for a turn nobody passes on. With no stream under way, streams_ is the index the next one
// will get.
void SoundPipeline::OrderFromHere() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every stream before the one under way has ended.
    turn_ = current_ ? current_->index : streams_;
    if (current_) {
        current_->ordered = !sinks_.empty();
    }
}

int SoundPipeline::PeakFramesHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peakHeld_;
}

uint64_t SoundPipeline::PeakBytesHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peakBytes_;
}

// ---------------------------------------------------------------- one stream's sound

void SoundPipeline::StreamSound::Decode(const Step& step, const uint8_t* bytes) {
    sound_.Decode(bytes, step.frame, piece_);
    sound_.Shape(piece_.data(), static_cast<size_t>(step.frame.samples), 2, step.frame.rate,
                 step.vol, step.bass);
}

void SoundPipeline::StreamSound::MakeSine(const Step& step) {
    Vs1001Sound::Sine(step.first, step.block.frames, step.period, piece_);
    sound_.Shape(piece_.data(), step.block.frames, 2, step.block.rate, step.vol, step.bass);
}

const SoundBlock* SoundPipeline::StreamSound::Write(const Step& step) {
    const size_t end = static_cast<size_t>(step.from) + step.block.frames;
    // Samples are stereo pairs: from 100 with 476 frames ends at 576 and needs 1152 values in
    // piece_.
    if (piece_.size() < 2 * end) {
        return nullptr;
    }
    block_ = step.block;
    // The block points into piece_, so its samples hold only until the stream's next frame or sine
    // step overwrites them. A sink that needs them longer has to copy them.
    block_.samples = piece_.data() + 2 * step.from;
    for (const auto& [sink, place] : step.places) {
        WriterFor(sink).Write(block_, place);
    }
    return &block_;
}

// The writer is made at the stream's first block for this sink, on whichever thread does the step.
// The reference outlasts growth of writers_, because the vector holds pointers.
LaidSink::Writer& SoundPipeline::StreamSound::WriterFor(LaidSink* sink) {
    for (auto& [s, writer] : writers_) {
        if (s == sink) {
            return *writer;
        }
    }
    writers_.emplace_back(sink, sink->NewWriter());
    return *writers_.back().second;
}

// A null argument ends them all. Ended writers are erased, so a later play in the same stream gets
// a new one from WriterFor.
void SoundPipeline::StreamSound::EndWriters(LaidSink* only) {
    for (auto it = writers_.begin(); it != writers_.end();) {
        if (only == nullptr || it->first == only) {
            it->second->End();
            it = writers_.erase(it);
        } else {
            ++it;
        }
    }
}

void SoundPipeline::Do(Stream& stream, const Step& step, const uint8_t* bytes) {
    switch (step.kind) {
    case Step::Kind::kFrame:
        stream.sound.Decode(step, bytes);
        return;
    case Step::Kind::kSine:
        stream.sound.MakeSine(step);
        return;
    case Step::Kind::kPlay:
        break;
    }
    const SoundBlock* block = stream.sound.Write(step);
    if (block == nullptr || sinks_.empty()) {
        return;
    }
    // The turn is awaited once per stream: turn_ moves past this index only when the stream itself
    // closes, so hasTurn stays true and later plays skip the lock.
    if (!workers_.empty() && !stream.hasTurn) {
        std::unique_lock<std::mutex> lock(mutex_);
        turnChanged_.wait(lock, [&] { return stopping_ || turn_ == stream.index; });
        if (stopping_) {
            return;
        }
        stream.hasTurn = true;
    }
    for (SoundSink* sink : sinks_) {
        sink->Play(*block);
    }
}

// ---------------------------------------------------------------- the board's side

SoundPipeline::Stream& SoundPipeline::StreamUnderWay() {
    if (!current_) {
        current_ = std::make_shared<Stream>();
        current_->index = streams_++;
        current_->ordered = !sinks_.empty();
    }
    return *current_;
}

void SoundPipeline::Queue(const std::shared_ptr<Stream>& stream) {
    // A stream already queued or with a worker is not queued twice, which keeps two workers from
    // running its decoder at once. The worker holding it finds the new batch when it looks at
    // batches again.
    if (!stream->queued) {
        stream->queued = true;
        ready_.push_back(stream);
        workChanged_.notify_one();
    }
}

void SoundPipeline::Take(Step& step, const uint8_t* bytes) {
    if (workers_.empty()) {
        Do(StreamUnderWay(), step, bytes);
        return;
    }
    if (bytes != nullptr) {
        // An offset is kept because the bytes may move as the vector grows. After a first frame of
        // 417 bytes, the second one's offset is 417.
        step.at = unsent_.bytes.size();
        unsent_.bytes.insert(unsent_.bytes.end(), bytes, bytes + step.frame.length);
    }
    unsent_.pieces += step.kind != Step::Kind::kPlay ? 1 : 0;
    unsent_.steps.push_back(step);
    // Sending at maxHeld_ pieces keeps a batch from exceeding the bound that Send waits on.
    if (!sinks_.empty() || unsent_.steps.size() >= kSendSteps || unsent_.pieces >= maxHeld_) {
        Send();
    }
}

void SoundPipeline::Send() {
    if (unsent_.steps.empty()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const int pieces = unsent_.pieces;
    // With maxHeld_ at 100 and 60 pieces held, a batch of 50 waits until at most 50 are held. A
    // batch of plays alone counts 0 pieces.
    boardChanged_.wait(lock, [&] { return held_ == 0 || held_ + pieces <= maxHeld_; });
    held_ += pieces;
    heldBytes_ += unsent_.bytes.size();
    peakHeld_ = std::max(peakHeld_, held_);
    peakBytes_ = std::max(peakBytes_, heldBytes_);
    pending_ += unsent_.steps.size();
    StreamUnderWay().batches.push_back(std::move(unsent_));
    Queue(current_);
    // Moving a Batch leaves its pieces count as it was, so unsent_ must be replaced here and not
    // merely reused.
    if (spare_.empty()) {
        unsent_ = Batch();
    } else {
        unsent_ = std::move(spare_.back());
        spare_.pop_back();
    }
}

void SoundPipeline::Wait() {
    if (workers_.empty()) {
        return;
    }
    // Steps still in unsent_ are not in pending_ yet; without this the wait could end before they
    // are done.
    Send();
    std::unique_lock<std::mutex> lock(mutex_);
    boardChanged_.wait(lock, [this] { return pending_ == 0; });
}

void SoundPipeline::Restart() {
    pieceFrames_ = 0;
    if (workers_.empty()) {
        if (current_) {
            current_->sound.EndWriters();
            current_.reset();
        }
        return;
    }
    // The remaining steps must go out before current_ is let go, or they would land in the next
    // stream, with a fresh decoder.
    Send();
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_) {
        current_->closed = true;
        // Counting the closing makes Wait cover the writers' End and the passing of the turn as
        // well.
        ++pending_; // its end
        Queue(current_);
        current_.reset();
    }
}

void SoundPipeline::Frame(const uint8_t* bytes, const MpegFrame& frame, uint16_t vol, bool bass) {
    Step step;
    step.kind = Step::Kind::kFrame;
    step.frame = frame;
    // Volume and bass travel with the step, since a worker may decode the frame after the board
    // has changed them.
    step.vol = vol;
    step.bass = bass;
    pieceFrames_ = frame.samples;
    Take(step, bytes);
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
    Take(step);
}

void SoundPipeline::Play(Time start, int rate, int from, int frames, bool follows) {
    // For a piece of 1152 samples, from 1000 with 152 frames passes and 153 is dropped whole.
    // After Restart pieceFrames_ is 0, so plays are dropped until a new piece starts.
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
    Take(step);
}

void SoundPipeline::Finish(Time end) {
    Wait();
    {
        // Every worker is idle: the stream under way is the board's to touch.
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_) {
            // Writers end before the laid sinks' Finish, as LaidSink requires. The stream itself
            // stays open and can go on afterwards.
            current_->sound.EndWriters();
        }
    }
    for (SoundSink* sink : sinks_) {
        sink->Finish(end);
    }
    for (LaidSink* sink : laid_) {
        sink->Finish(end);
    }
}

// ---------------------------------------------------------------- the workers

void SoundPipeline::Worker() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workChanged_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
        if (stopping_) {
            return;
        }
        // Taking from the front prevents a deadlock: a stream's closing is queued before the next
        // stream exists, so workers waiting for a turn cannot all be waiting for a stream still in
        // ready_.
        std::shared_ptr<Stream> stream = std::move(ready_.front());
        ready_.pop_front();
        Stream& s = *stream;
        while (!s.batches.empty()) {
            Batch batch = std::move(s.batches.front());
            s.batches.pop_front();
            lock.unlock();
            for (const Step& step : batch.steps) {
                Do(s, step,
                   step.kind == Step::Kind::kFrame ? batch.bytes.data() + step.at : nullptr);
            }
            lock.lock();
            if (stopping_) {
                return;
            }
            // The batch's figures are subtracted before it is cleared for reuse; clearing keeps
            // the vectors' capacity.
            held_ -= batch.pieces;
            heldBytes_ -= batch.bytes.size();
            pending_ -= batch.steps.size();
            boardChanged_.notify_one();
            if (spare_.size() < kSpareBatches) {
                batch.steps.clear();
                batch.bytes.clear();
                batch.pieces = 0;
                spare_.push_back(std::move(batch));
            }
        }
        if (!s.closed) {
            // This happens under the same lock as the test for empty batches, so a batch sent by
            // the board cannot slip in between and be left without a worker.
            s.queued = false; // the board queues it again with its next batch
            continue;
        }
        // Its last step done: what the writers still hold goes out, and the ordered sinks'
        // turn passes on.
        lock.unlock();
        s.sound.EndWriters();
        lock.lock();
        if (s.ordered) {
            // A stream without plays waits here too. If stream 7 closes while turn_ is 5, setting
            // 8 at once would let stream 8 play before 5 and 6. All waiters are woken because they
            // wait for different indexes.
            turnChanged_.wait(lock, [&] { return stopping_ || turn_ == s.index; });
            turn_ = s.index + 1;
            turnChanged_.notify_all();
        }
        --pending_;
        boardChanged_.notify_one();
        lock.unlock();
        stream.reset(); // its decoder let go outside the lock
        lock.lock();
    }
}

} // namespace board
