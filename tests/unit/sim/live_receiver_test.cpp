// The live receiver: mode2 text from a FIFO written in real time and the kernel's binary samples
// reach the board's infrared receiver with their measured durations; an input that ends or
// sends garbage ends with one message.
#include "support/BoardTest.h"
#include "support/TempFolder.h"

#include "board/devices/IrReceiver.h"
#include "board/remote/lirc/Mode2.h"
#include "sim/run/LiveReceiver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using board::IrReceiver;
using board::kMicrosecond;
using board::Time;
using sim::LiveReceiver;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kIr = std::string(QARVO_SOURCE_DIR) + "/tests/fixtures/ir/";

std::vector<Time> Frame() {
    std::vector<Time> frame;
    std::string error;
    EXPECT_TRUE(board::LoadMode2(kIr + "leadtek_rm0010_power.mode2", &frame, &error)) << error;
    return frame;
}

} // namespace

class LiveReceiverTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        receiver_ = B().Find<IrReceiver>(board::kIrReceiverName);
        ASSERT_NE(receiver_, nullptr);
        receiver_->SetDistortion(false);
    }

    // Plays the pacer: virtual time follows the wall clock, and what arrives is pumped at the
    // virtual time of its arrival, until the input ends (or 10 s pass). Returns the message.
    std::string PumpUntilEnd(LiveReceiver& live) {
        std::string message;
        Fw([&] {
            const Clock::time_point t0 = Clock::now();
            const Time v0 = B().Now();
            auto virtualNow = [&] {
                return v0 + std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0)
                                .count();
            };
            while (message.empty() && Clock::now() - t0 < std::chrono::seconds(10)) {
                pollfd fd = {live.WakeFd(), POLLIN, 0};
                ::poll(&fd, 1, 100);
                B().RunUntil(virtualNow());
                message = live.Pump(*receiver_, B().Now());
            }
            B().RunUntil(B().Now() + 500 * board::kMillisecond);
        });
        return message;
    }

    // The durations between the receiver's output edges (pulse, space, ...).
    std::vector<Time> Durations() const {
        std::vector<Time> out;
        const auto& edges = receiver_->Edges();
        for (size_t i = 1; i < edges.size(); ++i) {
            out.push_back(edges[i].time - edges[i - 1].time);
        }
        return out;
    }

    IrReceiver* receiver_ = nullptr;
};

// The writer keeps the pace of a real receiver: each line is written when its duration has
// ended (a pulse is known once it is over), as `mode2 | qarvo --ir FIFO` would see it.
TEST_F(LiveReceiverTest, TextFromAFifoWrittenInRealTimeArrivesWithItsMeasuredDurations) {
    TempFolder dir;
    const std::string fifo = dir.Path() + "/ir";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    std::unique_ptr<LiveReceiver> live = LiveReceiver::Open(fifo, &error);
    ASSERT_NE(live, nullptr) << error;
    const std::vector<Time> frame = Frame();
    std::thread writer([&] {
        std::ofstream out(fifo);
        out << "Using driver default on device /dev/lirc0\n" << std::flush;
        for (int press = 0; press < 2; ++press) {
            Clock::time_point at = Clock::now();
            if (press == 1) {
                out << "space 60000\n" << std::flush; // known when the next pulse begins
            }
            for (size_t i = 0; i < frame.size(); ++i) {
                at += std::chrono::nanoseconds(frame[i]);
                std::this_thread::sleep_until(at);
                out << (i % 2 == 0 ? "pulse " : "space ") << frame[i] / kMicrosecond << "\n"
                    << std::flush;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    }); // closing the FIFO ends the input
    const std::string message = PumpUntilEnd(*live);
    writer.join();
    EXPECT_EQ(message, fifo + ": the input ended; the jukebox goes on without it");
    // Each frame exactly as measured; the space between them at least as long, a little
    // longer when the next frame's first pulse came too late to keep it.
    std::vector<Time> got = Durations();
    ASSERT_EQ(got.size(), 2 * frame.size() + 1);
    EXPECT_EQ(std::vector<Time>(got.begin(), got.begin() + frame.size()), frame);
    EXPECT_EQ(std::vector<Time>(got.begin() + frame.size() + 1, got.end()), frame);
    // How much longer depends on when the host ran the writer: on a loaded machine its sleeps
    // overshoot by tens of milliseconds, so the bound is only that the space stays a space
    // between frames, not a new frame's worth of time.
    EXPECT_GE(got[frame.size()], 60000 * kMicrosecond);
    EXPECT_LT(got[frame.size()], 60000 * kMicrosecond + 1000 * board::kMillisecond);
}

// The kernel's samples, split across reads mid-sample: a carrier frequency (ignored), the frame,
// a timeout, the frame again and a timeout; the space of the timeout is kept between them.
TEST_F(LiveReceiverTest, KernelSamplesArriveAsTheDeviceDeliversThem) {
    std::ifstream in(kIr + "leadtek_rm0010_power_twice.lirc", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size() % 4, 0u);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    LiveReceiver live(pipe[0], LiveReceiver::Format::kKernel, "/dev/lirc0", true);
    std::thread writer([&] {
        const size_t half = bytes.size() / 2 + 1; // inside a sample
        EXPECT_EQ(::write(pipe[1], bytes.data(), half), static_cast<ssize_t>(half));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(::write(pipe[1], bytes.data() + half, bytes.size() - half),
                  static_cast<ssize_t>(bytes.size() - half));
        ::close(pipe[1]);
    });
    const std::string message = PumpUntilEnd(live);
    writer.join();
    EXPECT_EQ(message, "/dev/lirc0: the input ended; the jukebox goes on without it");
    const std::vector<Time> frame = Frame();
    std::vector<Time> want = frame;
    want.push_back(125000 * kMicrosecond);
    want.insert(want.end(), frame.begin(), frame.end());
    EXPECT_EQ(Durations(), want);
}

// A sender far faster than real time (a long capture copied into the FIFO) waits for the
// jukebox instead of filling memory: the queue never holds more than its bound, the sender is
// held at its write, and every duration still arrives in order.
TEST_F(LiveReceiverTest, AFloodWaitsForTheJukeboxAndLosesNothing) {
    constexpr int kPairs = 10000;
    std::string text;
    std::vector<Time> want;
    for (int i = 0; i < kPairs; ++i) {
        text += "pulse 600\nspace 400\n";
        want.push_back(600 * kMicrosecond);
        want.push_back(400 * kMicrosecond);
    }
    want.pop_back(); // the last space ends no edge
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    LiveReceiver live(pipe[0], LiveReceiver::Format::kText, "ir.fifo", true);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        EXPECT_EQ(::write(pipe[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(pipe[1]);
        written = true;
    });
    // Waits (on the wall clock, with a guard) until the reader has filled the queue or read
    // everything: a board run far faster than real time would otherwise overtake it.
    auto settle = [&] {
        const auto guard = Clock::now() + std::chrono::seconds(10);
        while (live.Queued() < LiveReceiver::kMaxQueued && live.Arrived() < 2u * kPairs &&
               Clock::now() < guard) {
            std::this_thread::yield();
        }
    };
    settle();
    EXPECT_EQ(live.Queued(), LiveReceiver::kMaxQueued);
    EXPECT_FALSE(written); // held at its write: the pipe and the queue are full
    size_t most = 0;
    std::string message;
    Fw([&] {
        const auto guard = Clock::now() + std::chrono::seconds(30);
        while (message.empty() && Clock::now() < guard) {
            settle();
            most = std::max(most, live.Queued());
            message = live.Pump(*receiver_, B().Now());
            B().RunUntil(B().Now() + 100 * board::kMillisecond);
        }
        B().RunUntil(B().Now() + 500 * board::kMillisecond);
    });
    writer.join();
    EXPECT_LE(most, LiveReceiver::kMaxQueued);
    EXPECT_EQ(message, "ir.fifo: the input ended; the jukebox goes on without it");
    EXPECT_EQ(Durations(), want);
}

TEST_F(LiveReceiverTest, GarbageEndsTheInputWithWhatWasWrong) {
    struct Case {
        LiveReceiver::Format format;
        std::string bytes;
        const char* message;
    } const cases[] = {
        {LiveReceiver::Format::kText, "pulse 900\nspace 400\nhello\npulse 500\n",
         "in: line 3: 'hello' is no pulse, space or timeout line"},
        {LiveReceiver::Format::kText, "pulse 900\n" + std::string(300, 'x'),
         "in: line 2 is longer than 256 bytes: no mode2 text"},
        {LiveReceiver::Format::kText, "pulse 900\npulse 0\n", "in: line 2: '0' is no duration"},
        {LiveReceiver::Format::kKernel, std::string("\x84\x03\x00\x01\x01\x00\x00\x07", 8),
         "in: sample 2, 0x07000001, is of no kind a receiver sends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SetUp(); // a fresh board for each
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        ASSERT_EQ(::write(pipe[1], c.bytes.data(), c.bytes.size()),
                  static_cast<ssize_t>(c.bytes.size()));
        LiveReceiver live(pipe[0], c.format, "in", true);
        const std::string message = PumpUntilEnd(live);
        ::close(pipe[1]);
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        EXPECT_TRUE(live.Ended());
        // What came before the garbage reached the receiver: the first pulse, 900 us.
        ASSERT_GE(receiver_->Edges().size(), 2u);
        EXPECT_EQ(receiver_->Edges()[1].time - receiver_->Edges()[0].time, 900 * kMicrosecond);
    }
}

TEST(LiveReceiverOpen, RefusesWhatIsNoReceiver) {
    std::string error;
    EXPECT_EQ(LiveReceiver::Open("/no/such/device", &error), nullptr);
    EXPECT_EQ(error, "/no/such/device: No such file or directory");
    EXPECT_EQ(LiveReceiver::Open("/dev/null", &error), nullptr);
    EXPECT_EQ(error.rfind("/dev/null: is no LIRC device", 0), 0u) << error;
}
