// The way from the VS1001 model's frames to the sinks: decoding (libmpg123, pinned), the output
// stage (bass enhancer and volume as in force at each frame) and the sinks, in the order the
// board played them, with the samples those steps give one after the other on the board's thread.
//
// With no decoding threads everything happens there, as the board hands it on. With threads the
// board only hands on frames, pieces and plays, and runs ahead of the sound:
// - every software reset starts a stream of its own (a decoder that knows nothing of the one
//   before), so each stream is decoded on a worker thread by one decoder from its first frame to
//   its last, streams side by side. A stream is never cut: libmpg123's state after a frame
//   (bit reservoir, overlap, synthesis filter, the bytes left in its buffers) depends on the
//   stream so far, and a decoder started within a stream gives samples that differ in the last
//   bit here and there, however long it runs first.
// - one output thread takes the board's steps in order, waits for each frame's samples, shapes
//   them and hands the plays to the sinks (a WAV file's resampler and writer run there too).
// - the board waits while maxHeld frames are held (handed on and not yet played out), so memory
//   stays bounded whatever the length of the run. At the real-time pace a frame is decoded as
//   soon as it arrives, long before its sound is due: the sinks get it when it has played, as
//   without threads.
// Sinks are called on the output thread; AddSink, RemoveSink and Finish wait until the sinks
// have had everything handed on before.
#pragma once

#include "../core/Time.h"
#include "MpegFrame.h"
#include "SoundSink.h"
#include "Vs1001Sound.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace board {

class SoundPipeline {
public:
    // Frames held at most by default: 8192 frames are 3.5 minutes at 44.1 kHz, 37 MiB of samples
    // and their 3.3 MiB of stream at 128 kbit/s.
    static constexpr int kMaxHeld = 8192;

    explicit SoundPipeline(int threads = 0, int maxHeld = kMaxHeld);
    ~SoundPipeline();
    SoundPipeline(const SoundPipeline&) = delete;
    SoundPipeline& operator=(const SoundPipeline&) = delete;

    int Threads() const { return static_cast<int>(workers_.size()); }
    // The decoding threads a machine's cores allow (all but the board's).
    static int MachineThreads();

    void AddSink(SoundSink* sink);
    void RemoveSink(SoundSink* sink);
    bool HasSinks() const { return !sinks_.empty(); }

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
    // Most frames held at once, and their bytes (compressed and decoded).
    int PeakFramesHeld() const;
    uint64_t PeakBytesHeld() const;

private:
    struct Item {
        std::vector<uint8_t> bytes;
        MpegFrame frame;
    };
    // A stream: its frames as the board hands them on, their sound as its worker decodes them.
    struct Stream {
        std::deque<Item> items;
        bool closed = false;
        int decoded = 0;                      // by the worker
        std::deque<std::vector<int16_t>> pcm; // per frame
    };
    struct Step {
        enum class Kind { kRestart, kFrame, kSine, kPlay, kFinish };
        Kind kind = Kind::kRestart;
        std::shared_ptr<Stream> stream;
        int index = 0; // of the frame in its stream
        MpegFrame frame;
        uint16_t vol = 0;
        bool bass = false;
        uint64_t first = 0;
        double period = 0;
        Time start = 0;
        int rate = 0, from = 0, frames = 0;
        bool follows = false;
    };

    void Push(Step step);
    // Wakes the output for the steps just added, unless it was woken a moment ago (lock held).
    void Published(std::unique_lock<std::mutex>& lock);
    void Wait(); // until every step so far is done
    void Worker();
    void Output();
    void Take(Step& step); // one step on the output's side
    void TakeFrame(const Step& step);
    void PlayPiece(const Step& step);

    std::vector<SoundSink*> sinks_;

    // the board's side of the cutting (under mutex_ once threads run)
    std::shared_ptr<Stream> current_;

    mutable std::mutex mutex_;
    // Who waits for what: idle workers for a stream, a worker for its stream's next frame, the
    // output for a step or a frame's sound, the board for room or for the output to be done.
    std::condition_variable todoChanged_, itemsChanged_, outputChanged_, boardChanged_;
    std::deque<Step> steps_;
    std::deque<std::shared_ptr<Stream>> todo_;
    bool busy_ = false; // the output works on a step taken
    bool stopping_ = false;
    std::chrono::steady_clock::time_point woken_{};
    const int maxHeld_;
    int held_ = 0, peakHeld_ = 0;
    uint64_t heldBytes_ = 0, peakBytes_ = 0;

    // the output's side
    Vs1001Sound shaper_;         // also the decoder when there are no threads
    std::vector<int16_t> piece_; // the piece's stereo samples, shaped

    std::vector<std::thread> workers_;
    std::thread output_;
};

} // namespace board
