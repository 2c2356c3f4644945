// The window front end of the qarvo program as a person meets it: the program started with
// --ui window on an X server of the test's own (Xvfb, on a display number it picks itself),
// clicked and typed at through the X server (xdotool, as a pointer and a keyboard do), its
// window closed as a window manager closes one (WM_DELETE_WINDOW), and the glass read back from
// the window's own pixels (F12's picture) against golden pictures and the LCD's pixels.
//
// Every wait is for something the program shows (a picture, its end), with a time-out; the
// tests skip, saying why, on a machine without Xvfb or xdotool.
#include "sim/frontend/core/Pictures.h"
#include "sim/frontend/core/Session.h"
#include "sim/frontend/core/WindowLayout.h"
#include "support/DemoDisk.h"
#include "support/Golden.h"
#include "support/TempFolder.h"

#include "board/remote/InfraredRemote.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

bool OnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        if (access((dirs.substr(at, end - at) + "/" + tool).c_str(), X_OK) == 0) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// Starts a program with more environment; its output to files (or nowhere). -1 on failure.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& out = "/dev/null", const std::string& err = "/dev/null",
            int keepFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) {
            putenv(const_cast<char*>(e.c_str()));
        }
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd) {
                close(fd);
            }
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Waits for a child's end; its exit status, or -1 (killed) after the time-out.
int WaitFor(pid_t pid, seconds timeout) {
    const auto until = Clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An X server of the test's own: Xvfb on the display number it picks (-displayfd).
class XServer {
public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24",
                      "-nolisten", "tcp", "-noreset"},
                     {}, "/dev/null", "/dev/null", fds[1]);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            return;
        }
        name_ = ":" + number;
        x_ = XOpenDisplay(name_.c_str());
        // A window that goes away while it is looked at is no reason to end the test (Xlib's
        // own handler would exit).
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~XServer() {
        if (x_ != nullptr) {
            XCloseDisplay(x_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            WaitFor(pid_, seconds(10));
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Up() const { return x_ != nullptr; }
    const std::string& Name() const { return name_; }
    ::Display* X() const { return x_; }

    // The top-level window of that process (its _NET_WM_PID) with the jukebox's title, or 0;
    // under a window manager it lies in the manager's frame. The title comes last, once the
    // window is made for good (SDL may make it anew for the renderer it finds).
    static constexpr char kTitle[] = "qarvo - the jukebox";
    ::Window Find(pid_t pid) const { return FindUnder(DefaultRootWindow(x_), pid, 3); }
    sim::WindowSize SizeOf(::Window w) const {
        XWindowAttributes a;
        XGetWindowAttributes(x_, w, &a);
        return {a.width, a.height};
    }
    // What a window manager sends when the user closes the window, that many times in one
    // batch (the program reads them together).
    void Close(::Window w, int times = 1) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        for (int i = 0; i < times; ++i) {
            XSendEvent(x_, w, False, NoEventMask, &e);
        }
        XFlush(x_);
    }

    // The window's ICCCM state as the window manager set it (NormalState, IconicState), or -1.
    long WmState(::Window w) const {
        const Atom state = XInternAtom(x_, "WM_STATE", False);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        long value = -1;
        if (XGetWindowProperty(x_, w, state, 0, 2, False, state, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
            if (items >= 1 && format == 32) {
                value = *reinterpret_cast<long*>(data);
            }
            XFree(data);
        }
        return value;
    }
    // What the X server shows of the glass in that window now (not the program's own copy), read
    // as the LCD's text form; empty if it cannot be read.
    std::string GlassShown(::Window w, const sim::Rect& glass, int zoom) const {
        XImage* image = XGetImage(x_, w, glass.x, glass.y, static_cast<unsigned>(glass.w),
                                  static_cast<unsigned>(glass.h), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return "";
        }
        sim::GlassImage g;
        g.width = glass.w;
        g.height = glass.h;
        g.zoom = zoom;
        g.rgba.reserve(static_cast<size_t>(glass.w) * glass.h * 4);
        for (int y = 0; y < glass.h; ++y) {
            for (int x = 0; x < glass.w; ++x) {
                const unsigned long p = XGetPixel(image, x, y); // 24-bit TrueColor: 0xRRGGBB
                for (int shift : {16, 8, 0}) {
                    g.rgba.push_back(static_cast<uint8_t>(p >> shift));
                }
                g.rgba.push_back(255);
            }
        }
        XDestroyImage(image);
        return sim::GlassImageText(g);
    }

private:
    ::Window FindUnder(::Window parentWindow, pid_t pid, int depth) const {
        ::Window root, parent, *children = nullptr;
        unsigned count = 0;
        ::Window found = 0;
        const Atom pidAtom = XInternAtom(x_, "_NET_WM_PID", False);
        if (XQueryTree(x_, parentWindow, &root, &parent, &children, &count) == 0) {
            return 0;
        }
        for (unsigned i = 0; i < count && found == 0; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(x_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) == Success &&
                data != nullptr) {
                char* name = nullptr;
                if (items == 1 && format == 32 &&
                    static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid &&
                    XFetchName(x_, children[i], &name) != 0 && name != nullptr &&
                    std::string(name).rfind(kTitle, 0) == 0) {
                    found = children[i];
                }
                XFree(name);
                XFree(data);
            }
            if (found == 0 && depth > 1) {
                found = FindUnder(children[i], pid, depth - 1);
            }
        }
        XFree(children);
        return found;
    }

    pid_t pid_ = -1;
    std::string name_;
    ::Display* x_ = nullptr;
};

#define SKIP_WITHOUT_X_TOOLS()                                                                     \
    for (const char* tool : {"Xvfb", "xdotool"}) {                                                 \
        if (!OnPath(tool)) {                                                                       \
            GTEST_SKIP() << "the window's tests need " << tool << " (tools/setup.sh installs it)"; \
        }                                                                                          \
    }

// The glass as the window showed it: F12's picture (the window's pixels) read as a GlassImage.
sim::GlassImage ReadGlassPng(const std::string& path) {
    sim::GlassImage image;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return image;
    }
    png.format = PNG_FORMAT_RGBA;
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        image.rgba.clear();
        return image;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.zoom = image.width / 122;
    return image;
}

// qarvo --ui window on the demo disk, on the test's X server.
class WindowRun {
public:
    WindowRun(const XServer& x, const std::vector<std::string>& more = {}) : x_(x) {
        std::vector<std::string> argv = {QARVO_BINARY_DIR "/qarvo",
                                         "--ui",
                                         "window",
                                         "--no-sound",
                                         "--drive",
                                         "A=" + (disk_ / "A").string(),
                                         "--drive",
                                         "C=" + (disk_ / "C").string(),
                                         "--shots",
                                         (disk_ / "shots").string()};
        argv.insert(argv.end(), more.begin(), more.end());
        // The X libraries keep what they allocate until the end: not the program's leaks.
        pid_ = Spawn(argv, {"DISPLAY=" + x.Name(), "ASAN_OPTIONS=detect_leaks=0"},
                     (disk_ / "out.txt").string(), (disk_ / "err.txt").string());
        const auto until = Clock::now() + seconds(20);
        while ((window_ = x.Find(pid_)) == 0 && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~WindowRun() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    ::Window Id() const { return window_; }
    pid_t Pid() const { return pid_; }
    const DemoDisk& Disk() const { return disk_; }
    sim::WindowLayout Layout() const {
        const sim::WindowSize size = x_.SizeOf(window_);
        return sim::LayOutWindow(size.width, size.height, true);
    }

    // xdotool with these arguments (the pointer and the keyboard through the X server).
    void Xdo(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(WaitFor(Spawn(args, {"DISPLAY=" + x_.Name()}), seconds(10)), 0);
    }
    // A click on a button of the drawn remote, then more xdotool commands at once.
    void Click(const char* button, std::vector<std::string> then = {}) const {
        const sim::Rect r = Layout().buttons[board::RemoteButton(button)];
        std::vector<std::string> args = {"mousemove",
                                         "--window",
                                         std::to_string(window_),
                                         std::to_string(r.x + r.w / 2),
                                         std::to_string(r.y + r.h / 2),
                                         "click",
                                         "1"};
        args.insert(args.end(), then.begin(), then.end());
        Xdo(args);
    }
    // The pointer over the glass (no button under it), so that keys go to the window.
    void Point() const {
        const sim::Rect g = Layout().glass;
        Xdo({"mousemove", "--window", std::to_string(window_), std::to_string(g.x + 2),
             std::to_string(g.y + 2)});
    }

    struct Shot {
        std::string lcd;    // the LCD's pixels when the picture was taken (NAME.txt)
        std::string window; // the glass read back from the window's pixels (NAME.png)
        int zoom = 0;
    };
    // F12, and the picture it writes.
    Shot Take() {
        Point();
        Xdo({"key", "F12"});
        char name[32];
        std::snprintf(name, sizeof name, "window_%03d", ++shots_);
        const auto base = disk_ / "shots" / name;
        const auto until = Clock::now() + seconds(10);
        while (!std::filesystem::exists(base.string() + ".txt") && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Shot s;
        s.lcd = disk_.Folder().Read("shots/" + std::string(name) + ".txt");
        const sim::GlassImage image = ReadGlassPng(base.string() + ".png");
        s.window = sim::GlassImageText(image);
        s.zoom = image.zoom;
        return s;
    }
    // Pictures until the window shows the golden one (at most the time-out); what differs.
    std::string WaitForGolden(const std::string& golden, seconds timeout = seconds(20)) {
        const auto until = Clock::now() + timeout;
        for (;;) {
            const Shot s = Take();
            const std::string differs = CompareGolden(golden, s.window);
            if (differs.empty() || Clock::now() > until) {
                EXPECT_EQ(s.window, s.lcd) << "the window shows the LCD's pixels";
                return differs;
            }
        }
    }
    // Pictures until the window shows something else than the golden one; false after the
    // time-out.
    bool WaitForChange(const std::string& golden, seconds timeout = seconds(20)) {
        const auto until = Clock::now() + timeout;
        while (Clock::now() < until) {
            if (!CompareGolden(golden, Take().window).empty()) {
                return true;
            }
        }
        return false;
    }
    // The program's end: its exit status (-1: killed after the time-out).
    int End(seconds timeout = seconds(20)) {
        ended_ = true;
        return WaitFor(pid_, timeout);
    }
    std::string Out() const { return disk_.Folder().Read("out.txt"); }
    // Until standard output holds the text (at most the time-out).
    void WaitForOut(const std::string& text, seconds timeout = seconds(20)) const {
        const auto until = Clock::now() + timeout;
        while (Out().find(text) == std::string::npos && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::string Err() const { return disk_.Folder().Read("err.txt"); }

private:
    const XServer& x_;
    DemoDisk disk_;
    pid_t pid_ = -1;
    bool ended_ = false;
    ::Window window_ = 0;
    int shots_ = 0;
};

} // namespace

// The jukebox in its window on the demo disk: the folder list on the glass, a click on PLAY plays
// the first track (Space pauses it: the paused player's picture), a click on Vol+ changes the
// volume, and closing the window switches the jukebox off with the settings written.
TEST(Window, ClickPlaysAndClosingSwitchesOffWithTheSettingsWritten) {
    SKIP_WITHOUT_X_TOOLS();
    XServer x;
    ASSERT_TRUE(x.Up()) << "Xvfb did not start";
    WindowRun run(x);
    ASSERT_NE(run.Id(), 0u) << "no window: " << run.Err();
    EXPECT_EQ(run.WaitForGolden("browser_root"), "");
    EXPECT_EQ(run.Take().zoom, sim::kDefaultZoom);

    run.Click("PLAY", {"key", "space"});
    EXPECT_EQ(run.WaitForGolden("window_paused"), "");
    run.Click("VOL_UP");
    x.Close(run.Id());
    EXPECT_EQ(run.End(), 0) << run.Err();
    EXPECT_NE(run.Out().find("Write A:\\QARVO.INI"), std::string::npos) << run.Out();
    const std::string ini = run.Disk().Folder().Read("A/QARVO.INI");
    EXPECT_EQ(ini.find("VOLUME=75\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("VOLUME="), std::string::npos) << ini;
}

// A second close before the firmware has shut down stops the run at once: the firmware does not
// go on to write its settings, and the program says why. Both closes come in one batch, so that
// the second one is read before the firmware has acted on the first (it needs some milliseconds).
TEST(Window, ASecondCloseStopsAtOnce) {
    SKIP_WITHOUT_X_TOOLS();
    XServer x;
    ASSERT_TRUE(x.Up()) << "Xvfb did not start";
    WindowRun run(x);
    ASSERT_NE(run.Id(), 0u) << "no window: " << run.Err();
    EXPECT_EQ(run.WaitForGolden("browser_root"), "");
    x.Close(run.Id(), 2);
    EXPECT_EQ(run.End(), 0) << run.Err();
    EXPECT_NE(run.Err().find("stopped at once (asked to switch off twice): the firmware did not "
                             "shut down, its settings are not written"),
              std::string::npos)
        << run.Err();
    EXPECT_EQ(run.Out().find("Write A:\\QARVO.INI"), std::string::npos) << run.Out();
    EXPECT_EQ(run.Out().find("Closing application"), std::string::npos) << run.Out();
}

// Minimised under a real window manager (twm: it unmaps the window and shows an icon), the
// jukebox goes on; restored, the window is drawn whole again: the X server shows the glass (read
// from the server, not from the program's copy) although nothing on it changed meanwhile, and
// closing it switches the jukebox off as ever.
TEST(Window, MinimisedUnderAWindowManagerItGoesOnAndComesBackWhole) {
    SKIP_WITHOUT_X_TOOLS();
    if (!OnPath("twm")) {
        GTEST_SKIP() << "minimising needs a window manager: twm (tools/setup.sh installs it)";
    }
    XServer x;
    ASSERT_TRUE(x.Up()) << "Xvfb did not start";
    TempFolder folder;
    // Windows placed at once (twm would have the user place them), nothing grabbed. twm's own
    // fonts (the alias "variable", Helvetica) are not among X's base fonts and it ends at once
    // without them: every font it draws with is the base set's "fixed", in the C locale, whose
    // font set needs no other character sets.
    const std::string rc = folder.Path() + "/twmrc";
    std::ofstream(rc) << "RandomPlacement\nNoGrabServer\n"
                      << "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                      << "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n";
    const std::string wmErr = folder.Path() + "/twm.err";
    const pid_t wm =
        Spawn({"twm", "-f", rc}, {"DISPLAY=" + x.Name(), "LC_ALL=C"}, "/dev/null", wmErr);
    ASSERT_GT(wm, 0);
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGTERM);
            WaitFor(pid, seconds(10));
        }
    } stopWm{wm};
    WindowRun run(x);
    ASSERT_NE(run.Id(), 0u) << "no window: " << run.Err();
    auto becomes = [&](long state) {
        const auto until = Clock::now() + seconds(10);
        while (x.WmState(run.Id()) != state && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return x.WmState(run.Id()) == state;
    };
    ASSERT_TRUE(becomes(NormalState))
        << "the window manager took no charge of the window; twm said: " << folder.Read("twm.err");
    EXPECT_EQ(run.WaitForGolden("browser_root"), "");
    run.Xdo({"windowminimize", std::to_string(run.Id())});
    ASSERT_TRUE(becomes(IconicState)) << "not minimised";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run.Xdo({"windowmap", std::to_string(run.Id())});
    ASSERT_TRUE(becomes(NormalState)) << "not restored";
    const sim::WindowLayout l = run.Layout();
    const auto until = Clock::now() + seconds(10);
    std::string differs;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        differs = CompareGolden("browser_root", x.GlassShown(run.Id(), l.glass, l.zoom));
    } while (!differs.empty() && Clock::now() < until);
    EXPECT_EQ(differs, "") << "the glass on the screen after the window came back";
    x.Close(run.Id());
    EXPECT_EQ(run.End(), 0) << run.Err();
    EXPECT_NE(run.Out().find("Write A:\\QARVO.INI"), std::string::npos) << run.Out();
}

namespace {

// Infrared transmissions in a VCD of the pins: bursts of edges on PIO 13 (the receiver's line)
// more than 30 ms apart (a frame and each of its repeats; the gaps inside a frame are shorter).
int Transmissions(const std::string& vcdPath) {
    std::ifstream in(vcdPath);
    std::string id, line;
    long long now = 0, last = -1;
    int bursts = 0;
    while (std::getline(in, line)) {
        if (line.rfind("$var wire 1 ", 0) == 0 && line.find(" pio13") != std::string::npos) {
            id = line.substr(12, line.find(' ', 12) - 12);
        } else if (!line.empty() && line[0] == '#') {
            now = std::stoll(line.substr(1));
        } else if (!id.empty() && line == "1" + id && now > 0) {
            if (last < 0 || now - last > 30'000'000) {
                ++bursts;
            }
            last = now;
        }
    }
    return bursts;
}

} // namespace

// Stray keys do not switch the jukebox off (any console key would, from the list): a letter of no
// button, Escape, Tab, another function key, and the key map's closing key all leave it on; a
// console key typed on purpose (':' and then x) switches it off, its settings written, and the
// window stays, showing it off, until it is closed.
TEST(Window, NoKeyReachesTheConsoleByAccident) {
    SKIP_WITHOUT_X_TOOLS();
    XServer x;
    ASSERT_TRUE(x.Up()) << "Xvfb did not start";
    WindowRun run(x);
    ASSERT_NE(run.Id(), 0u) << "no window: " << run.Err();
    EXPECT_EQ(run.WaitForGolden("browser_root"), "");
    run.Point();
    run.Xdo({"key", "x", "Escape", "Tab", "F3", "F1", "Escape", "question", "x"});
    EXPECT_EQ(run.WaitForGolden("browser_root"), "") << "still on, the list as it was";
    run.Xdo({"key", "colon", "x"});
    run.WaitForOut("Write A:\\QARVO.INI");
    x.Close(run.Id());
    EXPECT_EQ(run.End(), 0) << run.Err();
    EXPECT_NE(run.Out().find("Write A:\\QARVO.INI"), std::string::npos) << run.Out();
}

// The glass grows with the window by whole zooms; the firmware's time goes on while the window is
// hidden (unmapped, as a window manager does it to a minimised window): the run reaches its time
// limit with the window hidden.
TEST(Window, ZoomFollowsTheWindowAndTheRunGoesOnWhileHidden) {
    SKIP_WITHOUT_X_TOOLS();
    XServer x;
    ASSERT_TRUE(x.Up()) << "Xvfb did not start";
    WindowRun run(x, {"--until", "8"});
    ASSERT_NE(run.Id(), 0u) << "no window: " << run.Err();
    EXPECT_EQ(run.WaitForGolden("browser_root"), "");
    const sim::WindowSize big = sim::WindowSizeFor(6, true);
    run.Xdo({"windowsize", std::to_string(run.Id()), std::to_string(big.width),
             std::to_string(big.height)});
    EXPECT_EQ(run.Take().zoom, 6);
    EXPECT_EQ(run.WaitForGolden("browser_root"), "") << "at zoom 6";
    run.Xdo({"windowunmap", std::to_string(run.Id())});
    EXPECT_EQ(run.End(), 124) << run.Err();
    EXPECT_NE(run.Err().find("stopped at the time limit of 8.000 s"), std::string::npos)
        << run.Err();
}

// A window made smaller than its minimum (no window manager holds it there) takes the minimum
// again, which keeps every button whole.
TEST(Window, AMinimumSizeKeepsEveryButtonWhole) {
    SKIP_WITHOUT_X_TOOLS();
    XServer x;
    ASSERT_TRUE(x.Up()) << "Xvfb did not start";
    WindowRun run(x);
    ASSERT_NE(run.Id(), 0u) << "no window: " << run.Err();
    EXPECT_EQ(run.WaitForGolden("browser_root"), "");
    run.Xdo({"windowsize", std::to_string(run.Id()), "400", "250"});
    EXPECT_EQ(run.WaitForGolden("browser_root"), "") << "the glass whole";
    const sim::WindowSize size = x.SizeOf(run.Id());
    const sim::WindowSize least = sim::WindowSizeFor(1, false);
    EXPECT_GE(size.width, least.width);
    EXPECT_GE(size.height, least.height);
    const sim::WindowLayout l = run.Layout();
    for (const sim::Rect& r : l.buttons) {
        EXPECT_LE(r.Right(), size.width);
        EXPECT_LE(r.Bottom(), size.height);
    }
}

// A click on a drawn button is one press: one frame reaches the receiver; the mouse button held
// down is a hold: the frame, then the protocol's repeats until it is let go.
TEST(Window, AClickIsAPressAndAHeldMouseButtonAHold) {
    SKIP_WITHOUT_X_TOOLS();
    XServer x;
    ASSERT_TRUE(x.Up()) << "Xvfb did not start";
    for (bool hold : {false, true}) {
        const std::string vcd = ::testing::TempDir() + "/qarvo.window." + std::to_string(getpid()) +
                                (hold ? ".hold" : ".click") + ".vcd";
        WindowRun run(x, {"--vcd", vcd});
        ASSERT_NE(run.Id(), 0u) << "no window: " << run.Err();
        EXPECT_EQ(run.WaitForGolden("browser_root"), "");
        const sim::Rect r = run.Layout().buttons[board::RemoteButton("VOL_UP")];
        // The thumb on the button for 0.6 s: a NEC frame, then a repeat every 108 ms.
        std::vector<std::string> press = {"mousemove", "--window", std::to_string(run.Id()),
                                          std::to_string(r.x + 5), std::to_string(r.y + 5)};
        for (const char* step : {"mousedown", "1", "sleep", hold ? "0.6" : "0", "mouseup", "1"}) {
            press.push_back(step);
        }
        run.Xdo(press);
        EXPECT_TRUE(run.WaitForChange("browser_root")) << "the volume box never showed";
        x.Close(run.Id());
        EXPECT_EQ(run.End(), 0) << run.Err();
        const int sent = Transmissions(vcd);
        if (hold) {
            EXPECT_GE(sent, 4) << "a frame and its repeats";
        } else {
            EXPECT_EQ(sent, 1);
        }
        std::filesystem::remove(vcd);
    }
}

// From a click (a press through the session, as the window sends it) to the glass's first change
// in virtual time: the frame on the air, its decoding, the browser's answer with the processor's
// work of its pass (its sleep, its drawing, the LCD's refresh). Within a band: a firmware whose
// work cost nothing would answer sooner, a runaway cost later.
TEST(Window, AClickChangesTheGlassWithinAQuarterOfASecond) {
    DemoDisk disk;
    std::unique_ptr<sim::Session> session;
    board::Time clicked = board::kNever, changed = board::kNever;
    uint64_t before = 0;
    std::function<void()> watch;
    board::Board* b = nullptr;
    watch = [&] {
        const board::LcdModule* lcd = sim::FindLcd(*b);
        if (lcd->Changes() != before) {
            changed = b->Now();
            return;
        }
        b->Events().At(b->Now() + board::kMillisecond, "watch the glass", watch);
    };
    disk.Run("", 4, {}, [&](board::Board& board) {
        b = &board;
        session = std::make_unique<sim::Session>(board);
        board.Events().At(2 * board::kSecond, "click PLAY", [&] {
            session->HoldDown(board::RemoteButton("PLAY"));
            session->Release();
            clicked = b->Now();
            before = sim::FindLcd(*b)->Changes();
            watch();
        });
    });
    ASSERT_NE(changed, board::kNever) << "the glass never changed";
    const double ms = board::ToSeconds(changed - clicked) * 1000;
    RecordProperty("click_to_glass_ms", std::to_string(ms));
    std::printf("a click to the glass's change: %.1f ms of virtual time\n", ms);
    EXPECT_GE(ms, 160);
    EXPECT_LE(ms, 250);
}

// F5 power-cycles the board: the firmware is stopped as by pulling the plug and boots again on a
// fresh board with the same drives, in the same window, which then works as before.
TEST(Window, PowerCycleBootsAFreshBoardInTheSameWindow) {
    SKIP_WITHOUT_X_TOOLS();
    XServer x;
    ASSERT_TRUE(x.Up()) << "Xvfb did not start";
    WindowRun run(x);
    ASSERT_NE(run.Id(), 0u) << "no window: " << run.Err();
    EXPECT_EQ(run.WaitForGolden("browser_root"), "");
    run.Xdo({"key", "F5"});
    const auto until = Clock::now() + seconds(20);
    auto boots = [&run] {
        const std::string out = run.Out();
        const size_t first = out.find("Qarvo (Version");
        return first == std::string::npos                                   ? 0
               : out.find("Qarvo (Version", first + 1) == std::string::npos ? 1
                                                                            : 2;
    };
    while (boots() < 2 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(boots(), 2) << run.Out() << run.Err();
    EXPECT_EQ(run.WaitForGolden("browser_root"), "") << "the new boot's list";
    EXPECT_EQ(x.Find(run.Pid()), run.Id()) << "the same window";
    run.Click("PLAY", {"key", "space"});
    EXPECT_EQ(run.WaitForGolden("window_paused"), "");
    x.Close(run.Id());
    EXPECT_EQ(run.End(), 0) << run.Err();
    const std::string out = run.Out();
    EXPECT_EQ(out.find("Write A:\\QARVO.INI"), out.rfind("Write A:\\QARVO.INI"))
        << "the settings written once, by the second boot";
    EXPECT_NE(run.Err().find("power cycle"), std::string::npos) << run.Err();
}
