#include "sim/frontend/terminal/Terminal.h"

#include "sim/frontend/core/ConsolePane.h"
#include "sim/frontend/core/Pictures.h"
#include "sim/frontend/core/Session.h"
#include "sim/frontend/terminal/TerminalLayout.h"
#include "sim/run/ConsoleText.h"

#include "board/remote/InfraredRemote.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Glass colours of the 256-colour palette from unlit to fully lit, and the ink.
constexpr short kGlassRamp[] = {58, 64, 100, 106, 142, 148, 149, 191};
constexpr short kInk256 = 16;
constexpr short kGlassPair = 1, kGlassDimPair = 2, kFaultPair = 3;

// A changed screen is drawn at most this often; an unchanged one once a second, for the clock.
constexpr milliseconds kRedrawEvery{40};
constexpr milliseconds kClockEvery{1000};
constexpr milliseconds kNoticeFor{4000};

constexpr const char* kHelp = " q: switch off (q again: stop at once)   ?: the remote's keys   "
                              ":  then a key: type it on the console";

// A curses key as the front ends' Key, and how a hint names it.
Key KeyOf(int code, bool function, std::string* label) {
    if (function) {
        switch (code) {
        case KEY_LEFT:
            return Key::Named(NamedKey::kLeft);
        case KEY_RIGHT:
            return Key::Named(NamedKey::kRight);
        case KEY_UP:
            return Key::Named(NamedKey::kUp);
        case KEY_DOWN:
            return Key::Named(NamedKey::kDown);
        case KEY_ENTER:
            return Key::Named(NamedKey::kEnter);
        case KEY_BACKSPACE:
            return Key::Named(NamedKey::kBackspace);
        case KEY_F(1):
            return Key::Named(NamedKey::kF1);
        case KEY_F(12):
            return Key::Named(NamedKey::kF12);
        default: {
            const char* name = keyname(code);
            *label = name != nullptr ? name : "that key";
            return Key::Named(NamedKey::kOther);
        }
        }
    }
    switch (code) {
    case '\r':
    case '\n':
        return Key::Named(NamedKey::kEnter);
    case 27:
        return Key::Named(NamedKey::kEscape);
    case 8:
    case 127:
        return Key::Named(NamedKey::kBackspace);
    case '\t':
        return Key::Named(NamedKey::kTab);
    default:
        return Key::Char(static_cast<char32_t>(code));
    }
}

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
    uint64_t lcdChanges = ~uint64_t{0};
    Clock::time_point lastDraw;
    std::string notice;
    Clock::time_point noticeUntil;
    // The pane shows the remote's key map instead of the console (? opens, any key closes).
    bool keyMap = false;
    // `:` was typed: the next key goes to the console.
    bool consoleNext = false;
    int savedStderr = -1;
    std::FILE* stderrLog = nullptr;
    SCREEN* screen = nullptr;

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

    bool Dirty(const board::LcdModule* lcd) const {
        return fed->changed || (lcd != nullptr && lcd->Changes() != lcdChanges);
    }
};

Terminal::Terminal(board::Board& board, Session& session)
    : board_(board), session_(session), impl_(std::make_unique<Impl>()) {}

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
    timeout(0);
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
    Draw();
    return true;
}

void Terminal::Stop() {
    if (!started_) {
        return;
    }
    started_ = false;
    endwin();
    delscreen(impl_->screen);
    impl_->screen = nullptr;
    // What the screen showed stays in the terminal: the console text, then the messages.
    const std::string text = impl_->fed->text.Convert(VisibleControls(board_.Con().All()));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    RestoreStderr();
    if (!session_.ForcedStop().empty()) {
        std::fprintf(stderr, "%s\n", session_.ForcedStop().c_str());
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

int Terminal::WakeFd() const {
    return started_ ? STDIN_FILENO : -1;
}

PacerClient::TimePoint Terminal::NextService(TimePoint) const {
    if (!started_) {
        return TimePoint::max();
    }
    const Impl& m = *impl_;
    TimePoint next = m.lastDraw + (m.Dirty(FindLcd(board_)) ? kRedrawEvery : kClockEvery);
    if (!m.notice.empty()) {
        next = std::min(next, m.noticeUntil);
    }
    return next;
}

void Terminal::Service(TimePoint now) {
    if (!started_) {
        return;
    }
    ReadKeys();
    Impl& m = *impl_;
    if (!m.notice.empty() && now >= m.noticeUntil) {
        m.notice.clear();
        m.fed->changed = true;
    }
    const auto since = now - m.lastDraw;
    if ((m.Dirty(FindLcd(board_)) && since >= kRedrawEvery) || since >= kClockEvery) {
        Draw();
    }
}

void Terminal::ReadKeys() {
    wint_t key;
    for (int got = get_wch(&key); got != ERR; got = get_wch(&key)) {
        const bool function = got == KEY_CODE_YES;
        if (function && key == KEY_RESIZE) {
            clearok(curscr, TRUE);
            impl_->fed->changed = true;
            continue;
        }
        std::string label;
        const Key k = KeyOf(static_cast<int>(key), function, &label);
        HandleKey(k, label.empty() ? KeyLabel(k) : label);
    }
}

void Terminal::HandleKey(Key key, const std::string& label) {
    Impl& m = *impl_;
    if (m.keyMap) {
        // The key that closes the map does nothing else.
        m.keyMap = false;
        m.fed->changed = true;
        return;
    }
    if (m.consoleNext) {
        m.consoleNext = false;
        TypeOnConsole(key, label);
        return;
    }
    if (key == Key::Char(U'q')) {
        const bool again = session_.SwitchingOff();
        Notice("switching off (q again: stop at once)");
        if (again) {
            session_.StopAtOnce("a second q");
        }
        session_.SwitchOff();
        return;
    }
    if (key == Key::Char(U'?') || key == Key::Named(NamedKey::kF1)) {
        m.keyMap = true;
        m.fed->changed = true;
        return;
    }
    if (key == Key::Char(U':')) {
        m.consoleNext = true;
        Notice("console key: type it now (Enter, Escape or a character; the firmware switches off "
               "on most)");
        return;
    }
    if (const KeyBinding* b = FindBinding(TerminalKeyBindings(), key)) {
        session_.Press(b->button);
        return;
    }
    Notice(label + " is no remote key (? shows them; : then a key types it on the console; "
                   "q switches off)");
}

void Terminal::TypeOnConsole(Key key, const std::string& label) {
    const char32_t c = ConsoleChar(key);
    if (c == 0) {
        Notice(label + " is no console key: nothing typed");
        return;
    }
    switch (session_.TypeKey(c)) {
    case Session::Typed::kTaken:
        Notice(label + " typed on the console");
        break;
    case Session::Typed::kDropped:
        Notice(label + " dropped: the console has keys waiting");
        break;
    case Session::Typed::kNotLatin1:
        Notice(label + " is not in the console's character set (Latin-1): nothing typed");
        break;
    }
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
    if (const board::LcdModule* lcd = FindLcd(board_)) {
        m.lcdChanges = lcd->Changes();
    }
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
    // The duty itself, to a tenth of a percent: the firmware's brightness 100 gives a duty of
    // 99.2 %, its 0 a faint 3.8 % (the backlight never goes fully dark while the LCD is open).
    char status[160];
    std::snprintf(status, sizeof status, " Qarvo  %8.1f s  backlight %5.1f%%  %s ",
                  board::ToSeconds(board_.Now()), light * 100, session_.SoundStatus().c_str());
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
    const std::vector<std::string> cells = LcdCells(*lcd, l.cells, l.scale);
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
        std::vector<std::string> map = KeyMapLines(TerminalKeyBindings(), width);
        map.insert(map.begin(), std::string("The ") +
                                    (remote != nullptr ? remote->Name() : std::string()) +
                                    " remote's buttons (any key: back to the console):");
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
    if (m.layout.helpLine <= 0) {
        return;
    }
    const std::string help = m.notice.empty() ? std::string(kHelp) : " " + m.notice;
    attron(A_REVERSE);
    mvaddnstr(m.layout.helpLine, 0, help.c_str(), width);
    attroff(A_REVERSE);
}

} // namespace sim
