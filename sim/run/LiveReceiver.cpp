/*
 * Carries infrared timings from a descriptor to the board across two threads. The reader thread
 * polls the input, decodes its bytes into samples and queues them; Pump, on the board's side,
 * takes them off and lays them end to end on virtual time. The mutex guards the queue and the end
 * message, while the partial input belongs to the reader and the cursor to Pump. One pipe wakes
 * the pacer when something is queued, another tells the reader to stop. An input that ends or
 * fails is recorded by the reader and reported by Pump once the queue is empty.
 */
#include "sim/run/LiveReceiver.h"

#include "board/devices/IrReceiver.h"
#include "board/remote/lirc/Mode2.h"

#include <fcntl.h>
#include <linux/lirc.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

std::string SystemError(int error) {
    return std::strerror(error);
}

// Puts a kernel device in mode2 receive mode; false with the reason.
bool PrepareKernelDevice(int fd, std::string* error) {
    uint32_t features = 0;
    if (::ioctl(fd, LIRC_GET_FEATURES, &features) != 0) {
        *error = "is no LIRC device (" + SystemError(errno) + ")";
        return false;
    }
    if ((features & LIRC_CAN_REC_MODE2) == 0) {
        *error = "receives no pulse and space timings (it decodes by itself)";
        return false;
    }
    uint32_t mode = 0;
    // A failed query is no refusal: the mode is then set anyway, and only a failure of that
    // counts.
    if (::ioctl(fd, LIRC_GET_REC_MODE, &mode) == 0 && mode == LIRC_MODE_MODE2) {
        return true;
    }
    mode = LIRC_MODE_MODE2;
    if (::ioctl(fd, LIRC_SET_REC_MODE, &mode) != 0) {
        *error = "cannot be put in mode2 receive mode (" + SystemError(errno) + ")";
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<LiveReceiver> LiveReceiver::Open(const std::string& device, std::string* error) {
    if (device == "-") {
        // Not owned, so the destructor leaves standard input open.
        return std::make_unique<LiveReceiver>(STDIN_FILENO, Format::kText, "standard input", false);
    }
    // Not blocking: a FIFO without a writer yet would hold the program at its start.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = device + ": " + SystemError(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        *error = device + ": is a folder";
        ::close(fd);
        return nullptr;
    }
    Format format = Format::kText;
    // Any character device is taken for a LIRC one, so another kind, such as /dev/null, is refused
    // by the feature query.
    if (S_ISCHR(st.st_mode)) {
        std::string why;
        if (!PrepareKernelDevice(fd, &why)) {
            *error = device + ": " + why;
            ::close(fd);
            return nullptr;
        }
        format = Format::kKernel;
    }
    return std::make_unique<LiveReceiver>(fd, format, device, true);
}

LiveReceiver::LiveReceiver(int fd, Format format, std::string name, bool owned)
    : fd_(fd), format_(format), name_(std::move(name)), owned_(owned) {
    // Both ends of the wake pipe are non-blocking: Wake must not hang on a full pipe, and Pump's
    // drain loop stops when the pipe is empty. If either pipe fails no thread starts, and the
    // message reaches the user through Pump like any other end.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
        End("cannot make a pipe (" + SystemError(errno) + ")");
        return;
    }
    reader_ = std::thread([this] { Read(); });
}

LiveReceiver::~LiveReceiver() {
    // The reader can be waiting in two places: in Push for room, which the flag and the notify
    // release, or in poll, which the byte in the stop pipe releases. The descriptors are closed
    // only after the join, since the reader uses them until then.
    if (reader_.joinable()) {
        {
            // Set under the lock, so that the reader cannot test the flag, miss the notify and
            // then wait for good.
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        room_.notify_all();
        const char stop = 1;
        (void)!::write(stop_[1], &stop, 1);
        reader_.join();
    }
    for (int fd : {wake_[0], wake_[1], stop_[0], stop_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (owned_) {
        ::close(fd_);
    }
}

void LiveReceiver::Read() {
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            End("cannot wait for input (" + SystemError(errno) + ")");
            return;
        }
        // Looked at before the input, so a sender that never pauses cannot keep the thread alive.
        if (fds[1].revents != 0) {
            return;
        }
        // A hang-up or an error also ends the poll; the read then tells which it was, by returning
        // 0 or by errno.
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            End(errno == ENODEV ? "the receiver is gone (" + SystemError(errno) + ")"
                                : "cannot be read (" + SystemError(errno) + ")");
            return;
        }
        if (got == 0) {
            // A last line without a line feed still counts.
            if (format_ == Format::kText && !partial_.empty()) {
                std::string why;
                if (!DecodeLine(partial_, &why)) {
                    End(why);
                    return;
                }
            }
            End("the input ended");
            return;
        }
        std::string why;
        if (!Decode(buffer, static_cast<size_t>(got), &why)) {
            End(why);
            return;
        }
    }
}

bool LiveReceiver::Decode(const char* bytes, size_t n, std::string* why) {
    if (format_ == Format::kKernel) {
        // A read may stop in the middle of a sample: of 10 bytes, 8 make two samples and 2 wait in
        // partial_ for the next read.
        partial_.append(bytes, n);
        size_t used = 0;
        for (; used + 4 <= partial_.size(); used += 4) {
            uint32_t sample = 0;
            std::memcpy(&sample, partial_.data() + used, 4);
            // For 0x01000232 the top byte says pulse and the low 24 bits give 0x232, that is 562
            // microseconds.
            const board::Time length =
                static_cast<board::Time>(LIRC_VALUE(sample)) * board::kMicrosecond;
            switch (LIRC_MODE2(sample)) {
            case LIRC_MODE2_PULSE:
                Push({Sample::kPulse, length});
                break;
            case LIRC_MODE2_SPACE:
                Push({Sample::kSpace, length});
                break;
            case LIRC_MODE2_TIMEOUT:
            case LIRC_MODE2_OVERFLOW: // timings were lost: the frame under way is broken
                Push({Sample::kFrameEnd, length});
                break;
            case LIRC_MODE2_FREQUENCY:
                break;
            default: {
                char text[96];
                std::snprintf(text, sizeof text,
                              "sample %llu, 0x%08X, is of no kind a "
                              "receiver sends",
                              static_cast<unsigned long long>((lines_ + used) / 4 + 1),
                              static_cast<unsigned>(sample));
                *why = text;
                return false;
            }
            }
        }
        partial_.erase(0, used);
        // Counts bytes in this format. After 8 bytes, a bad sample at the start of the next batch
        // is reported as (8 + 0) / 4 + 1 = 3.
        lines_ += used;
        return true;
    }
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != '\n') {
            partial_ += bytes[i];
            // Checked at each byte, so input without line feeds cannot grow partial_: 256 bytes
            // pass, the 257th ends the input. The line under way is not yet in lines_, hence the 1
            // added in the message.
            if (partial_.size() > kMaxLine) {
                *why = "line " + std::to_string(lines_ + 1) + " is longer than " +
                       std::to_string(kMaxLine) + " bytes: no mode2 text";
                return false;
            }
            continue;
        }
        if (!DecodeLine(partial_, why)) {
            return false;
        }
        partial_.clear();
    }
    return true;
}

bool LiveReceiver::DecodeLine(std::string_view line, std::string* why) {
    // Counted before parsing, so messages number lines from 1 and lines that yield no sample count
    // too.
    ++lines_;
    board::Mode2Line sample;
    std::string error;
    if (!board::ParseMode2Line(line, &sample, &error)) {
        *why = "line " + std::to_string(lines_) + ": " + error;
        return false;
    }
    switch (sample.kind) {
    case board::Mode2Line::kPulse:
        Push({Sample::kPulse, sample.length});
        break;
    case board::Mode2Line::kSpace:
        Push({Sample::kSpace, sample.length});
        break;
    case board::Mode2Line::kTimeout:
        Push({Sample::kFrameEnd, sample.length});
        break;
    case board::Mode2Line::kNothing:
        break;
    }
    return true;
}

void LiveReceiver::Push(Sample sample) {
    // A pulse or space without length changes nothing, but a frame end matters as a mark even at
    // length 0.
    if (sample.length <= 0 && sample.kind != Sample::kFrameEnd) {
        return;
    }
    {
        // A sender faster than real time (a capture file copied into a FIFO) waits here, and
        // so in the end at its own write: nothing is lost and the queue stays bounded.
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return samples_.size() < kMaxQueued || stopping_; });
        if (stopping_) {
            return;
        }
        samples_.push_back(sample);
        ++arrived_;
    }
    // Written after the sample is queued, while Pump drains the pipe before it looks at the queue.
    // In the opposite order a sample could be left waiting with no wake-up pending.
    Wake();
}

void LiveReceiver::End(const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        endMessage_ = message;
        ended_ = true;
    }
    Wake();
}

void LiveReceiver::Wake() {
    if (wake_[1] >= 0) {
        const char byte = 1;
        (void)!::write(wake_[1], &byte, 1); // a full pipe is awake enough
    }
}

std::string LiveReceiver::Pump(board::IrReceiver& receiver, board::Time now) {
    // The wake-up drained first: what arrives from now on wakes the pacer again.
    if (wake_[0] >= 0) {
        char drain[256];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
    }
    pumpedAt_ = now;
    bool ended = false;
    std::string message;
    std::unique_lock<std::mutex> lock(mutex_);
    // Taken only as far as kMaxAhead beyond a frame's start: what lies further ahead waits in
    // the queue (and its sender with it) instead of in the board's future.
    while (!samples_.empty() && cursor_ <= now + kLatency + kMaxAhead) {
        const Sample s = samples_.front();
        samples_.pop_front();
        switch (s.kind) {
        case Sample::kPulse: {
            // Inside a frame a pulse follows on from the cursor, or starts now if that place has
            // already passed.
            board::Time start = std::max(cursor_, now);
            if (!inFrame_) {
                // The space before a frame is kept as measured when it fits, else the frame
                // starts from its arrival.
                const bool fits =
                    cursor_ >= now + kLatency && cursor_ <= now + kLatency + kMaxAhead;
                // With now at 1000 ms, a cursor at 1080 ms is kept, while one at 990 ms gives a
                // start of 1030 ms.
                start = fits ? cursor_ : now + kLatency;
                inFrame_ = true;
            }
            receiver.Raw(start, {s.length});
            // The cursor is the end of what has been placed: a 9 ms pulse at 1030 ms and a 4.5 ms
            // space put the next pulse at 1043.5 ms.
            cursor_ = start + s.length;
            break;
        }
        case Sample::kSpace:
            cursor_ += s.length;
            // The long space has moved the cursor as well, so the next frame can keep its measured
            // distance from this one.
            if (s.length >= kFrameGap) {
                inFrame_ = false;
            }
            break;
        case Sample::kFrameEnd:
            cursor_ += s.length;
            inFrame_ = false;
            break;
        }
    }
    // The lock is held throughout the loop, so anything left over is there because the cursor is
    // too far ahead.
    held_ = !samples_.empty();
    // Samples still held go to the board before the end is reported.
    ended = ended_ && !held_;
    message = endMessage_;
    lock.unlock();
    room_.notify_all();
    if (ended && !endSeen_) {
        endSeen_ = true;
        return name_ + ": " + message + "; the jukebox goes on without it";
    }
    return {};
}

// A held sample's place is more than 230 ms ahead, so looking again every 20 ms takes it up well
// before it is due. With nothing held, only the wake pipe calls for service.
PacerClient::TimePoint LiveReceiverFeed::NextService(TimePoint now) const {
    // Samples held back come due as virtual time moves on, with no input to wake the pacer.
    return live_.Holding() ? now + std::chrono::milliseconds(20) : TimePoint::max();
}

void LiveReceiverFeed::Service(TimePoint now) {
    // VirtualAt never returns a time before the board's present, so Pump places no pulse in the
    // board's past.
    const std::string message = live_.Pump(receiver_, pacer_.VirtualAt(now));
    if (message.empty()) {
        return;
    }
    if (say_) {
        say_("--ir " + message);
    } else {
        std::fprintf(stderr, "qarvo: --ir %s\n", message.c_str());
    }
}

} // namespace sim
