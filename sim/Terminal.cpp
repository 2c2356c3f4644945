#include "Terminal.h"

#include "ConsolePane.h"
#include "ConsoleText.h"
#include "Pictures.h"
#include "RemoteKeys.h"
#include "TerminalLayout.h"

#include "../board/devices/InfraredRemote.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// Glass colours of the 256-colour palette from unlit to fully lit, and the ink.
constexpr short kGlassRamp[] = {58, 64, 100, 106, 142, 148, 149, 191};
constexpr short kInk256 = 16;
constexpr short kGlassPair = 1, kGlassDimPair = 2, kFaultPair = 3;

// A changed screen is drawn at most this often; an unchanged one once a second, for the clock.
constexpr milliseconds kRedrawEvery{40};
constexpr milliseconds kClockEvery{1000};
// While the firmware runs without a pause, the keyboard is still read this often.
constexpr milliseconds kKeysEvery{10};
constexpr milliseconds kMaxLag{250};
constexpr board::Time kPaceEvery = 4 * board::kMillisecond;
constexpr milliseconds kNoticeFor{3000};
constexpr auto kSwitchOffTime = std::chrono::seconds(3);

} // namespace

bool TerminalAvailable() {
    const char* term = std::getenv("TERM");
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' &&
           std::strcmp(term, "dumb") != 0;
}

struct Terminal::Impl {
    // What the board's observers fill as the run goes; shared with them, since the console
    // keeps its observers for the board's life.
    struct Fed {
        Fed(const std::string& codeset) : text(codeset), pane(text.Utf8()) {}
        Latin1Converter text;
        ConsolePane pane;
        bool changed = true;
    };
    std::shared_ptr<Fed> fed;
    bool utf8 = false;
    bool colours256 = false;
    bool colours = false;
    short glass = -1;
    TerminalLayout layout;
    std::string lastGlass;
    double lastLight = -1;
    bool anchored = false;
    Clock::time_point wallAnchor;
    board::Time virtualAnchor = 0;
    board::Time paceFrom = 0;
    Clock::time_point lastDraw, lastKeys, lastGlassCheck;
    Clock::time_point switchOffBy = Clock::time_point::max();
    std::string notice;
    Clock::time_point noticeUntil;
    // The pane shows the remote's key map instead of the console (? switches).
    bool keyMap = false;
    int savedStderr = -1;
    std::FILE* stderrLog = nullptr;
    SCREEN* screen = nullptr;
    void (*savedSigint)(int) = SIG_DFL;

    attr_t GlassAttr(double light) {
        if (colours256) {
            const int steps = static_cast<int>(std::size(kGlassRamp));
            const short g =
                kGlassRamp[std::clamp(static_cast<int>(light * (steps - 1) + 0.5), 0, steps - 1)];
            if (g != glass) {
                init_pair(kGlassPair, kInk256, g);
                glass = g;
            }
            return COLOR_PAIR(kGlassPair);
        }
        if (colours) {
            return COLOR_PAIR(light >= 0.5 ? kGlassPair : kGlassDimPair) |
                   (light < 0.2 ? A_DIM : A_NORMAL);
        }
        return light >= 0.5 ? A_REVERSE : A_DIM;
    }
};

Terminal::Terminal(board::Board& board) : board_(board), impl_(std::make_unique<Impl>()) {}

Terminal::~Terminal() {
    Stop();
}

bool Terminal::Start() {
    if (started_ || !TerminalAvailable()) {
        return false;
    }
    // Only the character classes: ncurses needs them for its wide characters, while the
    // firmware's number formatting stays that of the C locale.
    std::setlocale(LC_CTYPE, "");
    Impl& m = *impl_;
    m.fed = std::make_shared<Impl::Fed>(UserCodeset());
    m.utf8 = m.fed->text.Utf8();

    // The board's and the runner's messages on the error stream would tear the screen: they are
    // kept aside and shown when the screen is given back.
    std::fflush(stderr);
    m.stderrLog = std::tmpfile();
    if (m.stderrLog != nullptr) {
        m.savedStderr = dup(STDERR_FILENO);
        dup2(fileno(m.stderrLog), STDERR_FILENO);
    }

    // An unknown terminal type would make initscr end the program with its message on the
    // error stream that is kept aside; it is found out first, and the run goes on without the
    // front end.
    int termError = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &termError) == OK) {
        del_curterm(cur_term);
        m.screen = newterm(nullptr, stdout, stdin);
    }
    if (m.screen == nullptr) {
        RestoreStderr();
        std::fprintf(stderr, "qarvo: the terminal (TERM=%s) cannot be used; running without it\n",
                     std::getenv("TERM"));
        return false;
    }
    started_ = true;
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    curs_set(0);
    set_escdelay(25);
    if (has_colors()) {
        start_color();
        use_default_colors();
        m.colours = true;
        m.colours256 = COLORS >= 256;
        if (!m.colours256) {
            init_pair(kGlassPair, COLOR_BLACK, COLOR_YELLOW);
            init_pair(kGlassDimPair, COLOR_BLACK, COLOR_GREEN);
        }
        init_pair(kFaultPair, COLOR_RED, -1);
    }
    g_interrupted = 0;
    m.savedSigint = std::signal(SIGINT, OnInterrupt);

    std::shared_ptr<Impl::Fed> fed = m.fed;
    board_.Con().AddObserver([fed](const board::Console::Piece& p) {
        fed->pane.AddText(fed->text.Convert(VisibleControls(p.text)));
        fed->changed = true;
    });
    // The board's reports join the pane as they happen, and the error stream as before.
    board_.Reported().SetSink([fed](const board::Report& r) {
        const bool fault = r.kind == board::Report::kFault;
        fed->pane.AddFault((fault ? "board fault: " : "not modelled: ") + r.text);
        fed->changed = true;
        std::fprintf(stderr, "qarvo board: %s%s (at %.6f s)\n",
                     fault ? "" : "not modelled: ", r.text.c_str(), board::ToSeconds(r.time));
    });
    board_.SetPacer([this](board::Time target) { Pace(target); }, kPaceEvery);
    m.lastDraw = m.lastKeys = m.lastGlassCheck = Clock::now();
    Draw();
    return true;
}

void Terminal::Stop() {
    if (!started_) {
        return;
    }
    started_ = false;
    board_.SetPacer({});
    endwin();
    delscreen(impl_->screen);
    impl_->screen = nullptr;
    std::signal(SIGINT, impl_->savedSigint);
    // What the screen showed stays in the terminal: the console text, then the messages.
    const std::string text = impl_->fed->text.Convert(VisibleControls(board_.Con().All()));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    RestoreStderr();
    if (!forcedStop_.empty()) {
        std::fprintf(stderr, "%s\n", forcedStop_.c_str());
    }
}

// The error stream back to where it went, and what was kept aside written to it.
void Terminal::RestoreStderr() {
    Impl& m = *impl_;
    std::fflush(stderr);
    if (m.savedStderr >= 0) {
        dup2(m.savedStderr, STDERR_FILENO);
        close(m.savedStderr);
        m.savedStderr = -1;
    }
    if (m.stderrLog != nullptr) {
        std::rewind(m.stderrLog);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m.stderrLog)) > 0) {
            std::fwrite(buffer, 1, n, stderr);
        }
        std::fclose(m.stderrLog);
        m.stderrLog = nullptr;
    }
}

void Terminal::Pace(board::Time target) {
    Impl& m = *impl_;
    // A busy firmware calls this at every port access; the clock is read once in kPaceEvery of
    // virtual time, which keeps the pace to a few milliseconds and costs next to nothing.
    if (target < m.paceFrom) {
        return;
    }
    m.paceFrom = target + kPaceEvery;
    Clock::time_point now = Clock::now();
    auto wallOf = [&m](board::Time t) { return m.wallAnchor + nanoseconds(t - m.virtualAnchor); };
    // Virtual time follows the wall clock from the first jump on; when the firmware fell far
    // behind (the host was busy), the pace starts afresh instead of racing to catch up.
    if (!m.anchored || wallOf(board_.Now()) + kMaxLag < now) {
        m.anchored = true;
        m.wallAnchor = now;
        m.virtualAnchor = board_.Now();
    }
    // The glass changes only while the firmware runs, that is between calls of the pacer.
    if (now - m.lastGlassCheck >= kRedrawEvery) {
        m.lastGlassCheck = now;
        if (const board::LcdModule* lcd = FindLcd(board_)) {
            std::string glass = LcdText(*lcd);
            if (glass != m.lastGlass || lcd->Backlight() != m.lastLight) {
                m.lastGlass.swap(glass);
                m.lastLight = lcd->Backlight();
                m.fed->changed = true;
            }
        }
    }
    for (;;) {
        if (g_interrupted) {
            StopAtOnce("Ctrl-C");
        }
        if (now >= m.switchOffBy) {
            StopAtOnce("the firmware had not switched off 3 s after q");
        }
        if (now - m.lastKeys >= kKeysEvery) {
            ReadKeys(0);
        }
        const Clock::time_point drawAt = m.lastDraw + (m.fed->changed ? kRedrawEvery : kClockEvery);
        if (now >= drawAt) {
            Draw();
            continue;
        }
        const auto remaining = wallOf(target) - now;
        if (remaining <= nanoseconds(0)) {
            return;
        }
        // Asleep on the keyboard until a key comes, the jump is due or the screen wants drawing.
        const auto wait = std::min<nanoseconds>(remaining, drawAt - now);
        ReadKeys(static_cast<int>(std::chrono::ceil<milliseconds>(wait).count()));
        now = Clock::now();
    }
}

void Terminal::ReadKeys(int waitMs) {
    impl_->lastKeys = Clock::now();
    timeout(waitMs);
    wint_t key;
    for (int got = get_wch(&key); got != ERR; got = get_wch(&key)) {
        HandleKey(static_cast<int>(key), got == KEY_CODE_YES);
        timeout(0);
    }
}

void Terminal::HandleKey(int key, bool function) {
    Impl& m = *impl_;
    // The remote's keys send a press through the infrared receiver, as a thumb on the button.
    if (const RemoteKey* k = FindRemoteKey(key, function)) {
        if (auto* remote = board_.Find<board::InfraredRemote>(board::kRemoteName)) {
            remote->Press(k->button);
        }
        return;
    }
    if (!function && key == '?') {
        m.keyMap = !m.keyMap;
        m.fed->changed = true;
        return;
    }
    if (function) {
        if (key == KEY_RESIZE) {
            clearok(curscr, TRUE);
            m.fed->changed = true;
            return;
        }
        if (key == KEY_ENTER) {
            key = '\r';
        } else if (key == KEY_BACKSPACE) {
            key = 8;
        } else {
            const char* name = keyname(key);
            Notice(std::string(name != nullptr ? name : "that key") +
                   " has no meaning here (? shows the remote's keys; q switches off)");
            return;
        }
    } else if (key == 'q') {
        if (m.switchOffBy != Clock::time_point::max()) {
            StopAtOnce("a second q");
        }
        // Escape comes next, whatever was typed before it, so the switch-off is not stuck
        // behind a burst of keys.
        m.switchOffBy = Clock::now() + kSwitchOffTime;
        board_.Con().DropKeys();
        board_.Con().PushKey(27);
        Notice("switching off (q again: stop at once)");
        return;
    } else if (key == '\n') {
        key = '\r';
    } else if (key > 0xFF) {
        Notice("that character is not in the console's character set (Latin-1)");
        return;
    }
    // Keys typed faster than the firmware takes them (a held key's repeats) fall away.
    if (board_.Con().KeysWaiting() < kTypeAhead) {
        board_.Con().PushKey(key);
    }
}

void Terminal::StopAtOnce(const char* why) {
    forcedStop_ = std::string("qarvo: stopped at once (") + why +
                  "): the firmware did not shut down, its settings are not written";
    board_.Halt(board::StopReason::kQuit);
}

void Terminal::Notice(const std::string& text) {
    impl_->notice = text;
    impl_->noticeUntil = Clock::now() + kNoticeFor;
    impl_->fed->changed = true;
}

void Terminal::Draw() {
    Impl& m = *impl_;
    m.lastDraw = Clock::now();
    m.fed->changed = false;
    int height, width;
    getmaxyx(stdscr, height, width);
    m.layout = ChooseLayout(height, width, m.utf8);
    erase();
    DrawTitle(width);
    if (m.layout.showGlass) {
        DrawGlass();
    } else {
        for (int i = 0; i < m.layout.whyLines; ++i) {
            mvaddnstr(m.layout.frameTop + i, 0, m.layout.why.c_str() + i * width, width);
        }
    }
    DrawPane(width);
    DrawHelp(width);
    refresh();
}

void Terminal::DrawTitle(int width) {
    const board::LcdModule* lcd = FindLcd(board_);
    const double light = lcd != nullptr ? lcd->Backlight() : 0.0;
    char status[96];
    std::snprintf(status, sizeof status, " Qarvo  %8.1f s  backlight %3d%% ",
                  board::ToSeconds(board_.Now()), static_cast<int>(light * 100 + 0.5));
    attron(A_REVERSE);
    mvaddnstr(0, 0, status, width);
    attroff(A_REVERSE);
}

void Terminal::DrawGlass() {
    Impl& m = *impl_;
    const board::LcdModule* lcd = FindLcd(board_);
    if (lcd == nullptr) {
        return;
    }
    const TerminalLayout& l = m.layout;
    // Line drawing: the terminal's own, except without UTF-8 (some multiplexers then show the
    // alternate character set as letters).
    const chtype ul = m.utf8 ? ACS_ULCORNER : '+', ur = m.utf8 ? ACS_URCORNER : '+';
    const chtype ll = m.utf8 ? ACS_LLCORNER : '+', lr = m.utf8 ? ACS_LRCORNER : '+';
    const chtype hl = m.utf8 ? ACS_HLINE : '-', vl = m.utf8 ? ACS_VLINE : '|';
    const int bottom = l.frameTop + l.glassLines + 1, right = l.glassColumns + 1;
    mvaddch(l.frameTop, 0, ul);
    mvhline(l.frameTop, 1, hl, l.glassColumns);
    mvaddch(l.frameTop, right, ur);
    const attr_t glass = m.GlassAttr(lcd->Backlight());
    const std::vector<std::string> cells = LcdCells(*lcd, l.cells);
    for (int r = 0; r < l.glassLines; ++r) {
        mvaddch(l.frameTop + 1 + r, 0, vl);
        attron(glass);
        mvaddstr(l.frameTop + 1 + r, 1, cells[r].c_str());
        attroff(glass);
        mvaddch(l.frameTop + 1 + r, right, vl);
    }
    mvaddch(bottom, 0, ll);
    mvhline(bottom, 1, hl, l.glassColumns);
    mvaddch(bottom, right, lr);
}

void Terminal::DrawPane(int width) {
    Impl& m = *impl_;
    if (m.keyMap) {
        const auto* remote = board_.Find<board::InfraredRemote>(board::kRemoteName);
        std::vector<std::string> map = RemoteKeyMap(width); // (term.h takes `lines`)
        map.insert(map.begin(), std::string("The ") +
                                    (remote != nullptr ? remote->Name() : std::string()) +
                                    " remote's buttons (? again: the console):");
        for (int i = 0; i < m.layout.paneLines && i < static_cast<int>(map.size()); ++i) {
            mvaddnstr(m.layout.paneTop + i, 0, map[i].c_str(), width);
        }
        return;
    }
    const std::vector<ConsolePane::Line> rows = m.fed->pane.Rows(width, m.layout.paneLines);
    for (size_t i = 0; i < rows.size(); ++i) {
        const attr_t mark = !rows[i].fault ? A_NORMAL : m.colours ? COLOR_PAIR(kFaultPair) : A_BOLD;
        attron(mark);
        mvaddstr(m.layout.paneTop + static_cast<int>(i), 0, rows[i].text.c_str());
        attroff(mark);
    }
}

void Terminal::DrawHelp(int width) {
    Impl& m = *impl_;
    std::string help;
    if (!m.notice.empty() && Clock::now() < m.noticeUntil) {
        help = " " + m.notice;
    } else {
        help = " q: switch off (q again: stop at once)   ?: the remote's keys   "
               "other keys: console";
    }
    if (m.layout.helpLine <= 0) {
        return;
    }
    attron(A_REVERSE);
    mvaddnstr(m.layout.helpLine, 0, help.c_str(), width);
    attroff(A_REVERSE);
}

} // namespace sim
