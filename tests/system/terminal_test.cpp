// The terminal front end of the qarvo program, run in a pseudo terminal as a user runs it: keys
// typed, the program's screen read back, each step waiting for what the screen shows.
#include "support/ChipIni.h"
#include "support/DemoDisk.h"
#include "support/ProgramFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Why this machine has no pseudo terminals (a container without /dev/pts), or empty.
std::string NoPseudoTerminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        return std::string("posix_openpt: ") + std::strerror(errno);
    }
    std::string why;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
        why = std::string("no slave side: ") + std::strerror(errno);
    } else if (const int slave = open(ptsname(master), O_RDWR | O_NOCTTY); slave < 0) {
        why = std::string("cannot open ") + ptsname(master) + ": " + std::strerror(errno);
    } else {
        close(slave);
    }
    close(master);
    return why;
}

#define SKIP_WITHOUT_PSEUDO_TERMINAL()                                                             \
    if (const std::string why = NoPseudoTerminal(); !why.empty()) {                                \
        GTEST_SKIP() << "the terminal front end needs a pseudo terminal; " << why;                 \
    }

// qarvo in a 124 x 30 UTF-8 terminal. Each step types its keys once the screen has shown the
// step's `after` text (since the previous step); the run goes on until the program ends (or
// the guard runs out and it is killed).
struct Step {
    std::string after;
    std::string keys;
};

struct Ran {
    int status = -1;
    std::string screen; // everything the program wrote to the terminal
    size_t stepsDone = 0;
};

Ran RunInTerminal(const std::string& driveA, const std::vector<Step>& steps,
                  const char* audioDriver = "dummy") {
    Ran r;
    struct winsize size {};
    size.ws_row = 30;
    size.ws_col = 124;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("SDL_AUDIODRIVER", audioDriver, 1);
        const std::string drive = "A=" + driveA;
        execl(QARVO_BINARY_DIR "/qarvo", "qarvo", "--drive", drive.c_str(), nullptr);
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return r;
    }
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t seenFrom = 0;
    for (;;) {
        if (r.stepsDone < steps.size()) {
            const Step& s = steps[r.stepsDone];
            const size_t at = r.screen.find(s.after, seenFrom);
            if (at != std::string::npos) {
                seenFrom = at + s.after.size();
                EXPECT_EQ(write(master, s.keys.data(), s.keys.size()),
                          static_cast<ssize_t>(s.keys.size()));
                ++r.stepsDone;
            }
        }
        pollfd p{master, POLLIN, 0};
        if (std::chrono::steady_clock::now() > guard) {
            ADD_FAILURE() << "qarvo still runs after step " << r.stepsDone;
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
        r.screen.append(buffer, static_cast<size_t>(n));
    }
    int w = 0;
    waitpid(pid, &w, 0);
    close(master);
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return r;
}

// qarvo in a terminal of tmux (a server of the test's own), read back as a person sees it:
// capture-pane gives the screen's text.
class TmuxScreen {
public:
    // Starts `qarvo ARGS` in a columns x lines window; after the program ends the window shows
    // its last output and "[exit STATUS]".
    TmuxScreen(const std::string& args, int columns, int lines,
               const std::string& env = "SDL_AUDIODRIVER=dummy") {
        static int serial = 0;
        socket_ = "qarvo-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        script_.Write("run.sh", "env LC_ALL=C.UTF-8 " + env + " '" QARVO_BINARY_DIR "/qarvo' " +
                                    args + "\necho \"[exit $?]\"\nsleep 60\n");
        started_ = Tmux("new-session -d -s t -x " + std::to_string(columns) + " -y " +
                        std::to_string(lines) + " 'sh " + (script_ / "run.sh").string() + "'") == 0;
    }
    ~TmuxScreen() { Tmux("kill-server"); }

    bool Started() const { return started_; }
    // Keys by tmux's names ("Escape", "Enter") or literal text (literal = true).
    void Keys(const std::string& keys, bool literal = false) {
        Tmux(std::string("send-keys -t t ") + (literal ? "-l " : "") + "'" + keys + "'");
    }
    std::string Screen() {
        std::string out;
        if (std::FILE* p = popen(("tmux -L " + socket_ + " capture-pane -p -t t").c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
                out.append(buffer, n);
            }
            pclose(p);
        }
        return out;
    }
    // Waits until the screen shows the text (true) or ten seconds have passed.
    bool WaitFor(const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            last_ = Screen();
            if (last_.find(text) != std::string::npos) {
                return true;
            }
            poll(nullptr, 0, 50); // the screen is looked at again in a moment
        }
        return false;
    }
    const std::string& Last() const { return last_; }
    // The terminal made another size, as a person drags its window.
    void Resize(int columns, int lines) {
        Tmux("resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(lines));
    }

private:
    int Tmux(const std::string& command) {
        return std::system(
            ("tmux -L " + socket_ + " -f /dev/null " + command + " >/dev/null 2>&1").c_str());
    }
    TempFolder script_;
    std::string socket_;
    std::string last_;
    bool started_ = false;
};

#define SKIP_WITHOUT_TMUX()                                                                        \
    SKIP_WITHOUT_PSEUDO_TERMINAL();                                                                \
    if (std::system("tmux -V >/dev/null 2>&1") != 0) {                                             \
        GTEST_SKIP() << "tmux is not installed (tools/setup.sh installs it)";                      \
    }

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(work_ / "A");
        work_.Write("A/CHIP.INI", kSuitableChipIni);
        // Learnt remote codes: the browser comes up, which the first console key ends.
        work_.Write("A/QARVO.INI", "[RC_KEYS]\r\n");
    }
    std::string DriveA() const { return (work_ / "A").string(); }
    std::string Args() const { return "--drive 'A=" + DriveA() + "'"; }
    TempFolder work_;
};

} // namespace

TEST_F(Terminal, QAfterABurstOfKeysShutsDownAndWritesTheSettings) {
    SKIP_WITHOUT_PSEUDO_TERMINAL();
    // A held key: far more repeats than the firmware takes in the time, then q.
    const Ran r = RunInTerminal(DriveA(), {{" Qarvo ", std::string(60, 'd') + "q"}});
    EXPECT_EQ(r.status, 0) << r.screen;
    EXPECT_NE(r.screen.find("Write A:\\QARVO.INI"), std::string::npos);
    EXPECT_EQ(r.screen.find("stopped at once"), std::string::npos);
    EXPECT_NE(work_.Read("A/QARVO.INI").find("BRIGHTNESS="), std::string::npos)
        << work_.Read("A/QARVO.INI");
}

// Keys that are no remote keys only show a hint (any console key would switch the jukebox off
// in the list); the key map closes with any key, Escape included, and passes it on to nothing;
// a console key is typed on purpose, after ':'.
TEST_F(Terminal, StrayKeysOnlyHintAndAConsoleKeyIsTypedOnPurpose) {
    SKIP_WITHOUT_TMUX();
    TmuxScreen t(Args(), 124, 30);
    ASSERT_TRUE(t.Started());
    ASSERT_TRUE(t.WaitFor("Initializing RC")) << t.Last();
    // The title line: the backlight's duty as it is (brightness 100 gives 1250 counts on and
    // 10 off) and the sound.
    EXPECT_TRUE(t.WaitFor("backlight 99.2%  sound: dummy")) << t.Last();
    const std::pair<const char*, const char*> strays[] = {{"x", "x is no remote key"},
                                                          {"Tab", "Tab is no"}};
    for (const auto& [key, hint] : strays) {
        t.Keys(key);
        EXPECT_TRUE(t.WaitFor(hint)) << key << "\n" << t.Last();
    }
    t.Keys("?");
    ASSERT_TRUE(t.WaitFor("any key closes this")) << t.Last();
    t.Keys("Escape");
    EXPECT_TRUE(t.WaitFor("Initializing RC")) << "the console is back\n" << t.Last();
    EXPECT_EQ(t.Last().find("Closing application"), std::string::npos) << t.Last();
    t.Keys("Escape");
    EXPECT_TRUE(t.WaitFor("Escape is no remote key")) << t.Last();
    t.Keys(":");
    EXPECT_TRUE(t.WaitFor("console key: type it now")) << t.Last();
    t.Keys("x");
    // The browser ends on the console key, the settings written; the terminal shows the device
    // off until q.
    EXPECT_TRUE(t.WaitFor("switched off")) << t.Last();
    t.Keys("q");
    EXPECT_TRUE(t.WaitFor("[exit 0]")) << t.Last();
    EXPECT_NE(t.Last().find("Write A:\\QARVO.INI"), std::string::npos) << t.Last();
}

// The audio library's own complaints about a machine without a sound card stay off the screen
// and the shell; the program's one line says what happened.
TEST_F(Terminal, TheAudioLibraryWritesNothingOfItsOwn) {
    SKIP_WITHOUT_TMUX();
    TmuxScreen t(Args(), 124, 30, "SDL_AUDIODRIVER=alsa");
    ASSERT_TRUE(t.WaitFor("Initializing RC")) << t.Last();
    const bool sound = t.Last().find("sound: alsa") != std::string::npos ||
                       t.Last().find("no sound device (") != std::string::npos;
    EXPECT_TRUE(sound) << t.Last();
    t.Keys("q");
    ASSERT_TRUE(t.WaitFor("[exit 0]")) << t.Last();
    EXPECT_EQ(t.Last().find("ALSA lib"), std::string::npos) << t.Last();
}

// In a large terminal the glass grows by whole characters per pixel: at 250 x 60 each pixel is
// two characters wide and one line high (a full block or a blank), with the pane below.
TEST_F(Terminal, ALargeWindowShowsALargerGlass) {
    SKIP_WITHOUT_TMUX();
    LayProgramFolder(work_ / "A"); // the font, and a folder for the list to show
    std::filesystem::create_directories(work_ / "A" / "SONGS");
    TmuxScreen t(Args(), 250, 60);
    ASSERT_TRUE(t.WaitFor("Initializing RC")) << t.Last();
    // The glass as a whole: a picture taken while the firmware was sending its screen to the LCD
    // shows the part sent, so the screen is looked at again until the list is there.
    int ink = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        if (ink > 0) {
            poll(nullptr, 0, 50);
        }
        ASSERT_TRUE(t.WaitFor("\u2588")) << t.Last();
        ink = 0;
        std::vector<std::string> lines;
        std::istringstream in(t.Last());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        ASSERT_GT(lines.size(), 36u);
        EXPECT_EQ(lines[1].rfind("\u250C", 0), 0u) << lines[1];
        EXPECT_EQ(lines[34].rfind("\u2514", 0), 0u) << lines[34];
        EXPECT_NE(lines[36].find("Qarvo (Version 1.09)"), std::string::npos) << t.Last();
        for (int y = 2; y < 34; ++y) {
            // The glass's characters after the frame: a blank (one byte) or a block (three).
            std::vector<std::string> cells;
            for (size_t i = std::string("\u2502").size();
                 i < lines[y].size() && cells.size() < 244;) {
                const size_t n = static_cast<unsigned char>(lines[y][i]) < 0x80 ? 1 : 3;
                cells.push_back(lines[y].substr(i, n));
                i += n;
            }
            ASSERT_EQ(cells.size(), 244u) << lines[y];
            for (size_t x = 0; x < cells.size(); x += 2) {
                EXPECT_TRUE(cells[x] == " " || cells[x] == "\u2588") << y << " " << x;
                EXPECT_EQ(cells[x], cells[x + 1]) << "pixel " << x / 2 << " of line " << y;
                ink += cells[x] != " ";
            }
        }
    } while (ink <= 100 && std::chrono::steady_clock::now() < until);
    EXPECT_GT(ink, 100) << t.Last();
    t.Keys("q");
    EXPECT_TRUE(t.WaitFor("[exit 0]")) << t.Last();
}

// The glass is read from 80 x 24 up: where the picture does not fit it is read back from its
// pixels as text (the selected row inverted, the volume's box drawn in blocks around its text);
// a larger terminal shows the picture again, at once, and the status and help lines fit. POWER
// leaves the terminal up until the jukebox is switched on again.
TEST(TerminalAtAnySize, TheGlassReadsAsTextWhereThePictureDoesNotFit) {
    SKIP_WITHOUT_TMUX();
    DemoDisk disk;
    const std::string args =
        "--drive 'A=" + (disk / "A").string() + "' --drive 'C=" + (disk / "C").string() + "'";
    TmuxScreen t(args, 80, 24);
    ASSERT_TRUE(t.Started());
    ASSERT_TRUE(t.WaitFor("\u2502<List> RADIO.M3U ")) << t.Last();
    EXPECT_NE(t.Last().find("\u25021   Bright "), std::string::npos) << t.Last();
    EXPECT_NE(t.Last().find("\u25023   Morning Chords in C Major,"), std::string::npos) << t.Last();
    std::istringstream lines(t.Last());
    for (std::string line; std::getline(lines, line);) {
        int width = 0;
        for (unsigned char c : line) {
            width += (c & 0xC0) != 0x80;
        }
        EXPECT_LE(width, 80) << line;
    }
    t.Keys("-");
    ASSERT_TRUE(t.WaitFor("Volume: 70%")) << t.Last();
    EXPECT_NE(t.Last().find("\u258CVolume: 70%"), std::string::npos) << "the box's side\n"
                                                                     << t.Last();
    // Wide enough: the picture in half blocks, no text read from the glass.
    t.Resize(160, 50);
    ASSERT_TRUE(t.WaitFor("\u2580")) << t.Last();
    EXPECT_EQ(t.Last().find("<List> RADIO.M3U"), std::string::npos) << t.Last();
    t.Resize(80, 24);
    ASSERT_TRUE(t.WaitFor("\u2502<List> RADIO.M3U ")) << t.Last();
    // POWER switches the jukebox off and the terminal stays, showing it off; o switches it on
    // again: a fresh boot on the same disk, the settings it wrote read back.
    t.Keys("o");
    ASSERT_TRUE(t.WaitFor("switched off: o or POWER switches on, q quits")) << t.Last();
    EXPECT_NE(t.Last().find(" Qarvo  off"), std::string::npos) << t.Last();
    EXPECT_EQ(t.Last().find("<List> RADIO.M3U"), std::string::npos) << "an empty glass\n"
                                                                    << t.Last();
    t.Keys("o");
    ASSERT_TRUE(t.WaitFor("\u2502<List> RADIO.M3U ")) << t.Last();
    t.Keys("q");
    EXPECT_TRUE(t.WaitFor("[exit 0]")) << t.Last();
}
