// The way from the VS1001 model's frames to the sinks: decoding (libmpg123, pinned), the output
// stage (bass enhancer and volume as in force at each frame) and the sinks, with the samples
// those steps give one after the other on the board's thread.
//
// Every software reset starts a stream of its own (a decoder that knows nothing of the one
// before, the bass enhancer's filter at rest), so a stream's sound depends on its own frames
// only. A stream is never cut: libmpg123's state after a frame (bit reservoir, overlap,
// synthesis filter, the bytes left in its buffers) depends on the stream so far, and a decoder
// started within a stream gives samples that differ in the last bit here and there, however
// long it runs first.
//
// With no decoding threads everything happens on the board's thread, as it hands it on. With
// threads the board only hands on frames, pieces and plays, and runs ahead of the sound:
// - each stream is decoded and shaped on a worker thread, from its first frame to its last, by
//   a decoder of its own; streams side by side.
// - laid sinks (a WAV file) take a stream's blocks from its worker, at places the board's
//   thread laid out in order: nothing waits in memory for an earlier stream. With laid sinks
//   alone the board sends its steps in batches (kSendSteps), and fills frames' byte buffers
//   its workers hand back, so that it neither takes the lock nor allocates for every step.
// - ordered sinks (the audio device, a test's recorder) get the blocks in the board's order
//   from one output thread, which waits for each play's samples.
// - the board waits while maxHeld frames are held (handed on and not yet played out by the
//   output; with laid sinks alone kLaidOnlyFactor times as many, handed on and not yet
//   decoded), so memory stays bounded whatever the length of the run.
//   At the real-time pace a frame is decoded as soon as it arrives, long before its sound is
//   due: the sinks get it when it has played, as without threads.
// AddSink, RemoveSink and Finish wait until the sinks have had everything handed on before.
#pragma once

#include "../core/Time.h"
#include "../devices/MpegFrame.h"
#include "SoundSink.h"
#include "Vs1001Sound.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace board {

class SoundPipeline {
public:
    // Frames held at most by default: 8192 frames are 3.5 minutes at 44.1 kHz, 37 MiB of samples
    // and their 3.3 MiB of stream at 128 kbit/s.
    static constexpr int kMaxHeld = 8192;
    // With laid sinks alone a frame is held only until it is decoded: its stream bytes and its
    // steps, some 1 KiB. The board then runs this many times maxHeld ahead (24576 frames, some
    // 25 MiB by default), so that the three or four streams decoded at once while the board
    // plays a track in a third of the time one takes to decode never hold it back.
    static constexpr int kLaidOnlyFactor = 3;

    explicit SoundPipeline(int threads = 0, int maxHeld = kMaxHeld);
    ~SoundPipeline();
    SoundPipeline(const SoundPipeline&) = delete;
    SoundPipeline& operator=(const SoundPipeline&) = delete;

    int Threads() const { return static_cast<int>(workers_.size()); }
    // The decoding threads a machine's cores allow (all but the board's).
    static int MachineThreads();

    void AddSink(SoundSink* sink);
    void RemoveSink(SoundSink* sink);
    // False when kMaxLaid laid sinks are there already.
    bool AddSink(LaidSink* sink);
    void RemoveSink(LaidSink* sink);
    bool HasSinks() const { return !sinks_.empty() || !laid_.empty(); }

    // ---- the board's steps, in order
    // The decoder forgets the stream.
    void Restart();
    // A frame starts: its sound, shaped with the volume and bass as they are now, is the piece.
    void Frame(const uint8_t* bytes, const MpegFrame& frame, uint16_t vol, bool bass);
    // A piece of the test sine starts.
    void Sine(uint64_t first, int frames, double period, int rate, uint16_t vol, bool bass);
    // Samples [from, from + frames) of the piece have played from start.
    void Play(Time start, int rate, int from, int frames, bool follows);
    // The run has reached end; returns once the sinks have had everything.
    void Finish(Time end);

    // ---- figures
    // Most pieces (frames, sine pieces) held at once, and their bytes (compressed and, for
    // ordered sinks, decoded).
    int PeakFramesHeld() const;
    uint64_t PeakBytesHeld() const;

private:
    // Laid sinks at most (a play's places are kept in the step itself, without allocation).
    static constexpr size_t kMaxLaid = 4;
    struct Places {
        std::array<std::pair<LaidSink*, LaidSink::Place>, kMaxLaid> at{};
        size_t count = 0;
        auto begin() const { return at.begin(); }
        auto end() const { return at.begin() + static_cast<std::ptrdiff_t>(count); }
    };
    // A step of a stream, as its worker takes it.
    struct Step {
        enum class Kind { kFrame, kSine, kPlay };
        Kind kind = Kind::kFrame;
        std::vector<uint8_t> bytes;
        MpegFrame frame;
        uint16_t vol = 0;
        bool bass = false;
        uint64_t first = 0;
        double period = 0;
        SoundBlock block; // of a play: its timing; block.frames from sample `from` of the piece
        int from = 0;
        bool ordered = false; // an ordered sink wants it (a piece is then let go by the output)
        uint64_t weight = 0;  // of a piece: the bytes it holds while held
        Places places;
    };
    // One stream's decoder, output stage, piece and writers: used by one thread at a time.
    class Work {
    public:
        // The step done; a play's block (samples in the piece) is returned, else null.
        const SoundBlock* Take(Step& step);
        // The writers of the laid sinks let go: End for those still in use.
        void EndWriters(LaidSink* only = nullptr);

    private:
        LaidSink::Writer& WriterFor(LaidSink* sink);
        Vs1001Sound sound_;
        std::vector<int16_t> piece_;
        SoundBlock block_;
        std::vector<std::pair<LaidSink*, std::unique_ptr<LaidSink::Writer>>> writers_;
    };
    // A stream: its steps as the board hands them on, their progress on its worker.
    struct Stream {
        Work work;
        std::deque<Step> steps;
        bool closed = false;
        bool waiting = false;                 // its worker waits for steps
        uint64_t pushed = 0, done = 0;        // steps handed on, steps done
        std::deque<std::vector<int16_t>> pcm; // of ordered plays, for the output
        std::condition_variable changed;
    };
    // A step of the output, in the board's order.
    struct OutStep {
        enum class Kind { kRelease, kPlay, kFinish };
        Kind kind = Kind::kPlay;
        std::shared_ptr<Stream> stream;
        uint64_t index = 0; // of the piece's step in its stream
        SoundBlock block;
        uint64_t bytes = 0; // a piece's, let go with it
    };

    Stream& Current(); // the stream under way, started if there is none (threads, lock held)
    void PushStep(Step step, std::unique_lock<std::mutex>& lock);
    // A step to its stream (threads): a piece (frame or sine, of `bytes`) once fewer than the
    // bound are held. For ordered sinks at once; for laid sinks alone kept and sent in batches.
    void HandOn(Step step, uint64_t bytes = 0);
    void Send(); // the steps kept, to their stream
    int Bound(bool ordered) const { return ordered ? maxHeld_ : kLaidOnlyFactor * maxHeld_; }
    void PushOut(OutStep step, std::unique_lock<std::mutex>& lock);
    // Wakes the output for the steps just added, unless it was woken a moment ago (lock held).
    void Published(std::unique_lock<std::mutex>& lock);
    void Release(uint64_t bytes); // a frame let go (lock held)
    void Wait();                  // until every step so far is done (threads)
    void Worker();
    void Output();
    void PlayOrdered(const SoundBlock& block);

    std::vector<SoundSink*> sinks_;
    std::vector<LaidSink*> laid_;
    int pieceFrames_ = 0; // of the piece under way: a play beyond it is dropped
    // The board's own, with laid sinks alone: steps not yet sent, the pieces among them and
    // their bytes; frames' byte buffers to use again.
    std::vector<Step> unsent_;
    int unsentPieces_ = 0;
    uint64_t unsentBytes_ = 0;
    std::vector<std::vector<uint8_t>> spareBytes_;

    // Without threads: the stream under way.
    std::unique_ptr<Work> work_;

    mutable std::mutex mutex_;
    // Who waits for what: idle workers for a stream, the output for a step or a play's samples,
    // the board for room or for everything to be done.
    std::condition_variable todoChanged_, outputChanged_, boardChanged_;
    std::shared_ptr<Stream> current_;
    std::deque<std::shared_ptr<Stream>> todo_;
    std::deque<OutStep> out_;
    std::vector<std::vector<uint8_t>> returnedBytes_; // by the workers, for the board
    uint64_t pending_ = 0; // stream steps and closings not yet done by the workers
    bool outputBusy_ = false, outputWaits_ = false, boardWaits_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point woken_{};
    const int maxHeld_;
    int held_ = 0, peakHeld_ = 0;
    uint64_t heldBytes_ = 0, peakBytes_ = 0;

    std::vector<std::thread> workers_;
    std::thread output_;
};

} // namespace board
