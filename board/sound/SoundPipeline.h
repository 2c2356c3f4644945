// The way from the VS1001 model's frames to the sinks: decoding (libmpg123, pinned), the output
// stage (bass enhancer and volume as in force at each frame) and the sinks, with the samples
// those steps give one after the other on the board's thread.
//
// Implements:
// - Streams. Every software reset starts a stream of its own (a decoder that knows nothing of
//   the one before, the bass enhancer's filter at rest), so a stream's sound depends on its own
//   frames only. A stream is never cut: libmpg123's state after a frame (bit reservoir,
//   overlap, synthesis filter, the bytes left in its buffers) depends on the stream so far, and
//   a decoder started within a stream gives samples that differ in the last bit here and there,
//   however long it runs first.
// - Without decoding threads everything happens on the board's thread, as it hands it on.
// - With threads the board only hands on steps (frames, sine pieces, plays) and runs ahead of
//   the sound. A stream's steps are done in order by one worker at a time; streams side by
//   side on as many workers as there are. Laid sinks (a WAV file) get each stream's blocks
//   through a writer of the stream's own, at places the board's thread laid out in order, so
//   nothing waits for an earlier stream. Ordered sinks (the audio device, a test's recorder)
//   get the blocks in the board's order: a stream's worker calls them once every stream before
//   it has ended.
// - One bound: the board waits while maxHeld pieces are handed on and not yet done, so memory
//   stays bounded whatever the length of the run. The steps go to a stream in batches. At the
//   real-time pace a frame is decoded as soon as it arrives, long before its sound is due: the
//   sinks get it when it has played, as without threads.
// - AddSink, RemoveSink and Finish wait until the sinks have had everything handed on before.
// Left out: the chip's audio FIFO and its DAC (a frame's sound is handed on whole when it has
//   played); mixing (the sinks get the one stream under way); any clock of the sinks' own (a
//   sink that has one, the audio device, keeps to it itself).
#pragma once

#include "../core/Time.h"
#include "../devices/MpegFrame.h"
#include "SoundSink.h"
#include "Vs1001Sound.h"

#include <array>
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
    // Pieces handed on and not yet done, at most, by default: a frame held is its stream bytes
    // and its steps. Enough that the few streams decoded at once while the board plays on at
    // fast pace never hold it back (bench/album_bench.cpp).
    static constexpr int kMaxHeld = 24576;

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
    // Most pieces (frames, sine pieces) held at once, and their stream bytes.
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
    // A step of a stream, as the board hands it on.
    struct Step {
        enum class Kind { kFrame, kSine, kPlay };
        Kind kind = Kind::kFrame;
        size_t at = 0; // of a frame: where its frame.length bytes lie among its batch's
        MpegFrame frame;
        uint16_t vol = 0;
        bool bass = false;
        uint64_t first = 0; // of a sine piece: its first sample, and its period
        double period = 0;
        SoundBlock block; // of a play: its timing; block.frames from sample `from` of the piece
        int from = 0;
        Places places; // of a play: where the laid sinks put it
    };
    // One stream's decoder, output stage, piece under way and writers: used by one thread at a
    // time.
    class StreamSound {
    public:
        // A frame decoded and shaped, or a sine piece made and shaped: the piece.
        void Decode(const Step& step, const uint8_t* bytes);
        void MakeSine(const Step& step);
        // A play's samples written to the laid sinks at their places; the block (samples in
        // the piece) for the ordered sinks, or null when the piece does not hold them.
        const SoundBlock* Write(const Step& step);
        // The writers of the laid sinks let go: End for those still in use.
        void EndWriters(LaidSink* only = nullptr);

    private:
        LaidSink::Writer& WriterFor(LaidSink* sink);
        Vs1001Sound sound_;
        std::vector<int16_t> piece_;
        SoundBlock block_;
        std::vector<std::pair<LaidSink*, std::unique_ptr<LaidSink::Writer>>> writers_;
    };
    // Steps handed on together, with their frames' bytes. The board fills one and hands it on
    // whole (with ordered sinks at every step, their sound being due as it plays; else once
    // kSendSteps are in it); the worker that has done it hands it back for the board to fill
    // again. So a step costs neither a lock nor an allocation of its own.
    struct Batch {
        std::vector<Step> steps;
        std::vector<uint8_t> bytes;
        int pieces = 0; // frames and sine pieces among the steps
    };
    // A stream: its batches as the board hands them on (threads).
    struct Stream {
        StreamSound sound;
        uint64_t index = 0;        // among the streams, from 0
        bool ordered = false;      // its plays go to ordered sinks: it waits for its turn
        bool hasTurn = false;      // every stream before it has ended (its worker's to know)
        std::deque<Batch> batches; // handed on, not yet taken by a worker
        bool closed = false;       // no more steps come: its writers end after the last
        bool queued = false;       // in ready_ or with a worker
    };

    // The step (a frame's with its bytes) done on the board's thread (no threads), or put in
    // the batch for the stream under way.
    void Take(Step& step, const uint8_t* bytes = nullptr);
    // The batch filled so far handed on, once the pieces held leave room for it (threads).
    void Send();
    // Does a step of the stream; the ordered sinks get a play's block (any thread).
    void Do(Stream& stream, const Step& step, const uint8_t* bytes);
    // The stream under way, started if there is none (threads, lock held).
    Stream& StreamUnderWay();
    // A stream with steps to do or closed goes to a worker (lock held).
    void Queue(const std::shared_ptr<Stream>& stream);
    // Until every step handed on so far is done (threads).
    void Wait();
    // The ordered sinks' turn passes to the streams after the one under way (lock held).
    void OrderFromHere();
    void Worker();

    std::vector<SoundSink*> sinks_;
    std::vector<LaidSink*> laid_;
    int pieceFrames_ = 0; // of the piece under way: a play beyond it is dropped
    Batch unsent_;        // the board's, being filled

    mutable std::mutex mutex_;
    // Idle workers wait for a stream to do, the board for room or for everything to be done,
    // a worker with an ordered play for the streams before its own to end.
    std::condition_variable workChanged_, boardChanged_, turnChanged_;
    std::shared_ptr<Stream> current_;           // without threads: the one stream, never queued
    std::deque<std::shared_ptr<Stream>> ready_; // to be taken by a worker, in the board's order
    uint64_t streams_ = 0;                      // started so far
    uint64_t turn_ = 0;                         // the stream whose plays the ordered sinks take
    uint64_t pending_ = 0;                      // steps and closings handed on, not yet done
    std::vector<Batch> spare_;                  // done, for the board to fill again
    bool stopping_ = false;
    const int maxHeld_;
    int held_ = 0, peakHeld_ = 0;
    uint64_t heldBytes_ = 0, peakBytes_ = 0;

    std::vector<std::thread> workers_;
};

} // namespace board
