// The terminal front end of the qarvo program, run in a pseudo terminal as a user runs it.
#include "support/ChipIni.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

namespace {

struct Session {
    int status = -1;
    std::string screen; // everything the program wrote to the terminal
};

// Runs qarvo in a 124 x 30 UTF-8 terminal; once its title line is up, types the keys and reads
// on until the program ends (or the guard runs out and it is killed).
Session RunInTerminal(const std::string& driveA, const std::string& keys) {
    Session s;
    struct winsize size {};
    size.ws_row = 30;
    size.ws_col = 124;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        const std::string drive = "A=" + driveA;
        execl(QARVO_BINARY_DIR "/qarvo", "qarvo", "--drive", drive.c_str(), nullptr);
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "no pseudo terminal";
        return s;
    }
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool typed = false;
    for (;;) {
        if (!typed && s.screen.find(" Qarvo ") != std::string::npos) {
            typed = true;
            EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        }
        pollfd p{master, POLLIN, 0};
        if (std::chrono::steady_clock::now() > guard) {
            ADD_FAILURE() << "qarvo still runs";
            kill(pid, SIGKILL);
            break;
        }
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break; // the program has closed the terminal
        }
        s.screen.append(buffer, static_cast<size_t>(n));
    }
    int w = 0;
    waitpid(pid, &w, 0);
    close(master);
    s.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return s;
}

} // namespace

TEST(Terminal, QAfterABurstOfKeysShutsDownAndWritesTheSettings) {
    TempFolder work;
    std::filesystem::create_directories(work / "A");
    work.Write("A/CHIP.INI", kSuitableChipIni);
    // Learnt remote codes: the browser comes up, which the first console key ends.
    work.Write("A/QARVO.INI", "[RC_KEYS]\r\n");
    // A held key: far more repeats than the firmware takes in the time, then q.
    const Session s = RunInTerminal((work / "A").string(), std::string(60, 'd') + "q");
    EXPECT_EQ(s.status, 0) << s.screen;
    EXPECT_NE(s.screen.find("Write A:\\QARVO.INI"), std::string::npos);
    EXPECT_EQ(s.screen.find("stopped at once"), std::string::npos);
    EXPECT_NE(work.Read("A/QARVO.INI").find("BRIGHTNESS="), std::string::npos)
        << work.Read("A/QARVO.INI");
}
