// A live infrared receiver on the host, shining what it captures onto the board's receiver:
// LIRC's kernel device (/dev/lirc0) or mode2 text as LIRC's mode2 tool prints it (standard
// input, a FIFO, a file), so that a real remote in the user's hand drives the jukebox.
//
// - The kernel device delivers 32-bit samples in the host's byte order: the kind in the top
//   byte (pulse, space, frequency, timeout, overflow; linux/lirc.h), microseconds in the low 24
//   bits. It is put in mode2 receive mode when it is not; a device that cannot receive timings
//   (one that decodes by itself) is refused.
// - Text is read line by line with the capture reader's rules (board/remote/lirc/Mode2.h); a line
// of
//   more than kMaxLine bytes is garbage.
// A thread reads the input and queues the samples; the board's thread hands them to the
// receiver in Pump, at real-time pace. A frame (after a space of kFrameGap or more, or a
// timeout sample) starts kLatency after the moment its first pulse arrived, and every later
// duration follows the one before it exactly, as measured: a pulse is reported only once it has
// ended, so the delay (longer than any pulse of a remote, with room for a busy host's stalls)
// keeps each one from being due before it is known. A pulse that arrives later than its place
// (the host stalled longer) starts when it arrives.
// The queue holds at most kMaxQueued samples and Pump takes them only as far ahead as a frame
// may be placed: a sender faster than real time (a long capture copied into the FIFO) is made
// to wait, so memory stays bounded and nothing is dropped.
// The input ends, with one message, when it closes, vanishes (a device unplugged) or sends
// garbage; the jukebox goes on without it. LiveReceiverFeed serves it to the real-time pacer.
#pragma once

#include "board/core/Time.h"
#include "sim/run/Pacer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace board {
class IrReceiver;
}

namespace sim {

class LiveReceiver {
public:
    static constexpr board::Time kLatency = 30 * board::kMillisecond;
    static constexpr board::Time kFrameGap = 15 * board::kMillisecond;
    // How far ahead of its arrival a frame may be placed to keep the measured space before it.
    static constexpr board::Time kMaxAhead = 200 * board::kMillisecond;
    static constexpr size_t kMaxLine = 256;
    static constexpr size_t kMaxQueued = 4096;

    enum class Format { kText, kKernel };

    // Opens DEVICE: "-" is standard input (text), a character device the kernel's format, any
    // other file (a FIFO, a regular file) text. Null with the reason in *error.
    static std::unique_ptr<LiveReceiver> Open(const std::string& device, std::string* error);
    // Reads an open descriptor in the given format; `owned`: closed at the end. `name` is what
    // messages call it.
    LiveReceiver(int fd, Format format, std::string name, bool owned);
    ~LiveReceiver();
    LiveReceiver(const LiveReceiver&) = delete;
    LiveReceiver& operator=(const LiveReceiver&) = delete;

    // Readable while samples (or the end) wait for Pump: a pacer may sleep on it.
    int WakeFd() const { return wake_[0]; }
    // Hands what arrived to the receiver, `now` being the virtual time of this moment. Returns
    // the message of the input's end the first time it is seen, else an empty text.
    std::string Pump(board::IrReceiver& receiver, board::Time now);
    // The input has ended (and its message was returned).
    bool Ended() const { return endSeen_; }
    const std::string& Name() const { return name_; }
    // Samples arrived that lie too far ahead to hand over yet (the board side's view).
    bool Holding() const { return held_; }
    // A frame is being placed: samples are held, or the last pulse handed over may yet be
    // followed by one of the same frame (as of the last Pump).
    bool FrameUnderWay() const { return held_ || (inFrame_ && pumpedAt_ < cursor_ + kFrameGap); }
    // The samples queued now, and all that were ever queued (for tests of the bound).
    size_t Queued() {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_.size();
    }
    uint64_t Arrived() {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }

private:
    struct Sample {
        enum Kind { kPulse, kSpace, kFrameEnd } kind;
        board::Time length;
    };
    void Read();
    // Turns bytes into samples; false with the reason at garbage.
    bool Decode(const char* bytes, size_t n, std::string* why);
    bool DecodeLine(std::string_view line, std::string* why);
    void Push(Sample sample);
    void End(const std::string& message);
    void Wake();

    int fd_;
    Format format_;
    std::string name_;
    bool owned_;
    int wake_[2] = {-1, -1};
    int stop_[2] = {-1, -1};
    std::thread reader_;
    // Filled by the reader, emptied by Pump.
    std::mutex mutex_;
    std::deque<Sample> samples_;
    std::condition_variable room_; // the reader waits on it while the queue is full
    bool stopping_ = false;
    uint64_t arrived_ = 0;
    std::string endMessage_;
    bool ended_ = false;
    // The reader's own state: the line or sample under way, the lines (text) or bytes (kernel
    // samples) read.
    std::string partial_;
    uint64_t lines_ = 0;
    // The board side: where the next duration goes, whether a frame is under way.
    board::Time cursor_ = 0;
    bool inFrame_ = false;
    board::Time pumpedAt_ = 0;
    bool endSeen_ = false;
    bool held_ = false;
};

// The live receiver as a client of the real-time pacer: what arrived is handed to the board's
// receiver at the virtual time of its arrival, and the input's end is said (to `say`: a front
// end's notice; without one on the error stream).
class LiveReceiverFeed : public PacerClient {
public:
    using Say = std::function<void(const std::string&)>;
    LiveReceiverFeed(LiveReceiver& live, board::IrReceiver& receiver, const Pacer& pacer,
                     Say say = {})
        : live_(live), receiver_(receiver), pacer_(pacer), say_(std::move(say)) {}
    void Service(TimePoint now) override;
    TimePoint NextService(TimePoint now) const override;
    int WakeFd() const override { return live_.WakeFd(); }
    bool TimesInput() const override { return live_.FrameUnderWay(); }

private:
    LiveReceiver& live_;
    board::IrReceiver& receiver_;
    const Pacer& pacer_;
    Say say_;
};

} // namespace sim
