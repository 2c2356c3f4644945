// The qarvo program as a process among others: one program per program folder, the signals that
// ask it to end, a reader of its output that goes away, standard descriptors closed by the
// caller, and sound files that never look whole before they are.
#include "support/ProgramFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The 44-byte header of a finished WAV file: its sizes agree with the file's length.
bool WholeWav(const std::string& bytes) {
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 ||
        bytes.compare(8, 8, "WAVEfmt ") != 0) {
        return false;
    }
    uint32_t data = 0;
    std::memcpy(&data, bytes.data() + 40, 4);
    return data == bytes.size() - 44;
}

} // namespace

class ProcessSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        LayProgramFolder(work_ / "A");
        work_.Write("A/QARVO.INI", kLearntRemote);
    }
    std::string DriveA() const { return "--drive 'A=" + (work_ / "A").string() + "'"; }

    // Starts qarvo through the shell (args a shell word list, with any redirection of its own
    // after them), its standard output and error into the work folder's "out" and "err".
    pid_t Start(const std::string& args) {
        std::filesystem::remove(work_ / "out");
        const std::string command = "exec '" QARVO_BINARY_DIR "/qarvo' " + args + " >'" +
                                    (work_ / "out").string() + "' 2>'" + (work_ / "err").string() +
                                    "'";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
    // Waits (with a guard) until the run's standard output holds text.
    bool WaitFor(const std::string& text) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (work_.Read("out").find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > guard) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    static int Wait(pid_t pid) {
        int w = 0;
        ::waitpid(pid, &w, 0);
        return WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
    }
    // Runs a shell command to its end; its exit status.
    static int Shell(const std::string& command) {
        const int w = std::system(command.c_str());
        return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    }
    std::string Qarvo() const { return "'" QARVO_BINARY_DIR "/qarvo' "; }

    TempFolder work_;
};

TEST_F(ProcessSafetyTest, ASecondProgramOnTheSameFolderIsRefusedWhileTheFirstRuns) {
    const pid_t first = Start(DriveA() + " --headless --until 1e7");
    ASSERT_TRUE(WaitFor("Initializing RC")) << work_.Read("err");
    const std::string err = (work_ / "err2").string();
    EXPECT_EQ(Shell(Qarvo() + DriveA() + " --headless -- /wr >/dev/null 2>'" + err + "'"), 2);
    EXPECT_EQ(work_.Read("err2"), "qarvo: the program folder " + (work_ / "A").string() +
                                      " (drive A:) is in use by another qarvo (pid " +
                                      std::to_string(first) + ")\n");
    // A program that dies holds nothing: the next one starts.
    ::kill(first, SIGKILL);
    EXPECT_EQ(Wait(first), 128 + SIGKILL);
    EXPECT_EQ(Shell(Qarvo() + DriveA() + " --headless -- /wr >/dev/null 2>&1"), 0);
}

TEST_F(ProcessSafetyTest, TerminationAndHangUpSwitchOffAsQDoesAndTwiceStopAtOnce) {
    struct Case {
        std::vector<int> signals; // sent while the program is held (SIGSTOP), so both count
        bool written;
    } cases[] = {{{SIGTERM}, true}, {{SIGHUP}, true}, {{SIGTERM, SIGHUP}, false}};
    for (const Case& c : cases) {
        std::string what;
        for (int sig : c.signals) {
            what += std::string(strsignal(sig)) + " ";
        }
        for (const char* pace : {"--headless", "--ui none --pace realtime --no-sound"}) {
            // At fast pace the firmware may be off before the second is seen: each of the
            // program's threads may take one, and the firmware switches off in microseconds.
            if (c.signals.size() > 1 && std::string(pace) == "--headless") {
                continue;
            }
            work_.Write("A/QARVO.INI", kLearntRemote);
            const pid_t pid = Start(DriveA() + " " + pace + " --until 1e7");
            ASSERT_TRUE(WaitFor("Initializing RC")) << what << work_.Read("err");
            ::kill(pid, SIGSTOP);
            int w = 0;
            ASSERT_EQ(::waitpid(pid, &w, WUNTRACED), pid); // held before the signals come
            ASSERT_TRUE(WIFSTOPPED(w));
            for (int sig : c.signals) {
                ::kill(pid, sig);
            }
            ::kill(pid, SIGCONT);
            EXPECT_EQ(Wait(pid), 0) << what << pace;
            const std::string out = work_.Read("out");
            EXPECT_EQ(out.find("Write A:\\QARVO.INI\n") != std::string::npos, c.written)
                << what << pace << "\n"
                << out;
            EXPECT_EQ(work_.Read("err").find("stopped at once") != std::string::npos, !c.written)
                << what << pace;
        }
    }
}

// The reader of standard output has gone away (| head -c 1): the run says so and switches off,
// and its sound file is whole up to there.
TEST_F(ProcessSafetyTest, AClosedOutputPipeEndsTheRunWithItsReasonAndAWholeWav) {
    const std::string wav = (work_ / "s.wav").string();
    const std::string err = (work_ / "err").string();
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[0]); // the reader is gone before the first line
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        const std::string command = "exec '" QARVO_BINARY_DIR "/qarvo' " + DriveA() +
                                    " --headless --until 1e7 --wav '" + wav + "' 2>'" + err + "'";
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    EXPECT_EQ(Wait(pid), 74);
    EXPECT_NE(work_.Read("err").find("qarvo: standard output was closed (Broken pipe): "
                                     "switching off\n"),
              std::string::npos)
        << work_.Read("err");
    EXPECT_TRUE(WholeWav(work_.Read("s.wav")));
}

// Standard output and error closed by the caller: the WAV file does not take their numbers,
// and holds sound alone.
TEST_F(ProcessSafetyTest, ClosedStandardDescriptorsNeverTakeTheOutputsText) {
    const std::string wav = (work_ / "s.wav").string();
    EXPECT_EQ(Shell(Qarvo() + DriveA() + " --headless --until 1 --wav '" + wav + "' <&- >&- 2>&-"),
              124);
    const std::string bytes = work_.Read("s.wav");
    EXPECT_TRUE(WholeWav(bytes));
    EXPECT_EQ(bytes.find("Qarvo"), std::string::npos);
    EXPECT_EQ(bytes.find("qarvo:"), std::string::npos);
    EXPECT_EQ(bytes.find_first_not_of('\0', 44), std::string::npos); // silence only
}

// A run cut short (killed) over an older WAV file leaves no file that looks whole.
TEST_F(ProcessSafetyTest, ARunCutShortLeavesNoWavThatLooksWhole) {
    const std::string wav = (work_ / "s.wav").string();
    ASSERT_EQ(
        Shell(Qarvo() + DriveA() + " --headless --until 3 --wav '" + wav + "' >/dev/null 2>&1"),
        124);
    ASSERT_TRUE(WholeWav(work_.Read("s.wav")));
    const pid_t pid =
        Start(DriveA() + " --ui none --pace realtime --no-sound --until 1e7 --wav '" + wav + "'");
    ASSERT_TRUE(WaitFor("Initializing RC")) << work_.Read("err");
    ::kill(pid, SIGKILL);
    Wait(pid);
    const std::string bytes = work_.Read("s.wav");
    EXPECT_FALSE(WholeWav(bytes));
    EXPECT_NE(bytes.compare(0, 4, "RIFF"), 0);
}

// An output that cannot be written gives its status whatever ended the run.
TEST_F(ProcessSafetyTest, AWavThatCannotBeWrittenGivesItsStatusAtTheTimeLimitToo) {
    const std::string err = (work_ / "err").string();
    EXPECT_EQ(Shell(Qarvo() + DriveA() + " --headless --until 1 --wav /dev/full >/dev/null 2>'" +
                    err + "'"),
              74);
    EXPECT_NE(work_.Read("err").find("cannot write /dev/full"), std::string::npos)
        << work_.Read("err");
}

// --remote FILE that is no file says what it is instead; a remote's name of megabytes is said in
// a line, not whole.
TEST_F(ProcessSafetyTest, RemoteFilesThatAreNoneAndHugeNamesAreSaidShortly) {
    ASSERT_EQ(::mkfifo((work_ / "fifo").c_str(), 0644), 0);
    std::filesystem::create_directories(work_ / "folder");
    struct Case {
        std::string path, said;
    } cases[] = {
        {"/dev/zero", "/dev/zero: no regular file (a device or a pipe)"},
        {(work_ / "fifo").string(),
         (work_ / "fifo").string() + ": no regular file (a device or a pipe)"},
        {(work_ / "folder").string(), (work_ / "folder").string() + ": a folder, no file"},
    };
    const std::string err = (work_ / "err").string();
    for (const Case& c : cases) {
        EXPECT_EQ(Shell(Qarvo() + DriveA() + " --headless --remote '" + c.path +
                        "' -- /wr >/dev/null 2>'" + err + "'"),
                  2)
            << c.path;
        EXPECT_EQ(work_.Read("err"), "qarvo: --remote: " + c.said + "\n") << c.path;
    }
    std::string text = std::string("begin remote\n  name ") + std::string(3 << 20, 'N') +
                       "\n  bits 16\n  flags SPACE_ENC|CONST_LENGTH\n  header 9000 4500\n"
                       "  one 560 1690\n  zero 560 560\n  ptrail 560\n  pre_data_bits 16\n"
                       "  pre_data 0x10EF\n  gap 108000\n  begin codes\n    KEY_PLAY 0x00FF\n"
                       "  end codes\nend remote\n";
    work_.Write("huge.conf", text);
    Shell(Qarvo() + DriveA() + " --headless --remote '" + (work_ / "huge.conf").string() +
          "' -- /wr >/dev/null 2>'" + err + "'");
    const std::string said = work_.Read("err");
    EXPECT_LT(said.size(), 4096u) << said.substr(0, 400);
    EXPECT_NE(said.find("NNN... (3145728 bytes)"), std::string::npos) << said.substr(0, 400);
}
