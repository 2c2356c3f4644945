// qarvo --ir as a person uses it: mode2 text written into a FIFO in real time while the program
// runs at real-time pace; a frame of the remote whose POWER the jukebox has learnt switches it
// off, an input that ends or turns to garbage is said and the jukebox goes on.
#include "support/ProgramFolder.h"
#include "support/TempFolder.h"

#include "board/remote/lirc/Mode2.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using Clock = std::chrono::steady_clock;

namespace {

// The Leadtek RM-0010's KEY_POWER frame (irsimsend's rendering) and the code the firmware
// learns from it: NEC, address 0x03, command 0x00.
const std::string kFrame = QARVO_SOURCE_DIR "/tests/fixtures/ir/leadtek_rm0010_power.mode2";
constexpr char kPowerLearnt[] = "[RC_KEYS]\r\nPOWER=0x10fc0300\r\n";

class IrCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        LayProgramFolder(work_ / "A");
        work_.Write("A/QARVO.INI", kPowerLearnt);
        fifo_ = (work_ / "ir").string();
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Starts qarvo with these arguments, its error stream into a file.
    void Start(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {QARVO_BINARY_DIR "/qarvo",
                                         "--ui",
                                         "none",
                                         "--pace",
                                         "realtime",
                                         "--no-sound",
                                         "--drive",
                                         "A=" + (work_ / "A").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& a : argv) {
            raw.push_back(a.data());
        }
        raw.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, (work_ / "err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(posix_spawn(&pid_, raw[0], &files, nullptr, raw.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
    }

    // The exit status, waiting at most `limit` of wall time (-1: still running).
    int Wait(std::chrono::seconds limit) {
        const Clock::time_point until = Clock::now() + limit;
        int status = 0;
        while (Clock::now() < until) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // Writes mode2 lines as a receiver's tool does: each line when its duration has ended.
    static void WriteFrame(std::ofstream& out, const std::vector<board::Time>& frame) {
        Clock::time_point at = Clock::now();
        for (size_t i = 0; i < frame.size(); ++i) {
            at += std::chrono::nanoseconds(frame[i]);
            std::this_thread::sleep_until(at);
            out << (i % 2 == 0 ? "pulse " : "space ") << frame[i] / board::kMicrosecond << "\n"
                << std::flush;
        }
    }

    TempFolder work_;
    std::string fifo_;
    pid_t pid_ = -1;
};

} // namespace

TEST_F(IrCliTest, AFrameFromTheReceiverSwitchesTheJukeboxOff) {
    std::vector<board::Time> frame;
    std::string error;
    ASSERT_TRUE(board::LoadMode2(kFrame, &frame, &error)) << error;
    Start({"--ir", fifo_, "--until", "30"});
    {
        std::ofstream out(fifo_);                             // waits for qarvo to open its end
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the browser is up
        WriteFrame(out, frame);
        // POWER, learnt: the firmware switches off and the program ends with it (status 0),
        // long before the time limit (124).
        EXPECT_EQ(Wait(std::chrono::seconds(20)), 0) << work_.Read("err");
    }
}

TEST_F(IrCliTest, AnInputThatEndsOrTurnsToGarbageIsSaidAndTheJukeboxGoesOn) {
    for (const char* garbage : {"", "pulse 9000\nhello\n"}) {
        SCOPED_TRACE(garbage);
        Start({"--ir", fifo_, "--until", "2"});
        {
            std::ofstream out(fifo_);
            out << garbage << std::flush;
        } // closed: the input ends, if the garbage has not ended it first
        EXPECT_EQ(Wait(std::chrono::seconds(20)), 124); // the time limit, not a stop
        const std::string err = work_.Read("err");
        const std::string why =
            *garbage ? ": line 2: 'hello' is no pulse, space or timeout line" : ": the input ended";
        EXPECT_NE(err.find("qarvo: --ir " + fifo_ + why + "; the jukebox goes on without it\n"),
                  std::string::npos)
            << err;
    }
}

TEST_F(IrCliTest, NeedsRealTimePace) {
    const std::string command = "'" QARVO_BINARY_DIR "/qarvo' --headless --ir '" + fifo_ +
                                "' --drive 'A=" + (work_ / "A").string() + "' 2>'" +
                                (work_ / "err").string() + "'";
    const int w = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(w), 2);
    EXPECT_EQ(work_.Read("err"), "qarvo: --ir needs real-time pace (not --pace fast or "
                                 "--headless): its timings come as they happen\n");
}
