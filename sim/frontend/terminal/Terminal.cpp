/*
 * Runs the controller in a curses screen: ReadKeys passes keys in, and Draw paints the status bar,
 * glass, pane and help line. Start takes the screen and diverts the error stream; Stop undoes
 * both. Between them Service and NextService pace the drawing by the same two intervals, and Dirty
 * compares what Impl kept of the last drawing with the controller and the LCD to choose the
 * shorter one. Before Start and after Stop the service calls do nothing.
 */
#include "sim/frontend/terminal/Terminal.h"

#include "sim/frontend/core/ConsolePane.h"
#include "sim/frontend/core/Controller.h"
#include "sim/frontend/core/GlassText.h"
#include "sim/frontend/core/Pictures.h"
#include "sim/frontend/terminal/TerminalLayout.h"
#include "sim/run/ConsoleText.h"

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

// A curses key as the front ends' Key, and how a hint names it.
Key KeyOf(int code, bool function, std::string* label) {
    // Key codes and characters overlap, so the flag must choose the table first: 258 is KEY_DOWN
    // as a function key and U+0102 as a character.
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
        case KEY_F(2):
            return Key::Named(NamedKey::kF2);
        case KEY_F(5):
            return Key::Named(NamedKey::kF5);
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
    // Start calls nonl(), so Enter comes as a carriage return; a line feed (Ctrl-J) counts as
    // Enter too.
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
    std::unique_ptr<Latin1Converter> text;
    bool utf8 = false;
    bool colours256 = false;
    bool colours = false;
    short glass = -1;
    TerminalLayout layout;
    // No real count is expected to reach this value, so the first drawing reads the glass.
    uint64_t lcdChanges = ~uint64_t{0};
    uint64_t revision = 0;
    Clock::time_point lastDraw;
    bool resized = true;
    // The glass read as text, kept while the LCD and the size stay.
    GlassTextGrid glassText;
    int savedStderr = -1;
    std::FILE* stderrLog = nullptr;
    SCREEN* screen = nullptr;

    attr_t GlassAttr(double light) {
        if (colours256) {
            const int steps = static_cast<int>(std::size(kGlassRamp));
            // The light is rounded to the nearest of 8 steps: 0.5 gives 0.5 * 7 + 0.5 = 4, colour
            // 142. The clamp holds values beyond 0 to 1 at the ends.
            const short g =
                kGlassRamp[std::clamp(static_cast<int>(light * (steps - 1) + 0.5), 0, steps - 1)];
            // Redefining a pair in use makes curses repaint the cells that have it, so it is done
            // only when the step changes.
            if (g != glass) {
                init_pair(kGlassPair, kInk256, g);
                glass = g;
            }
            return COLOR_PAIR(kGlassPair);
        }
        if (colours) {
            // With few colours three levels remain: yellow from 0.5, green below it, and dim green
            // under 0.2.
            return COLOR_PAIR(light >= 0.5 ? kGlassPair : kGlassDimPair) |
                   (light < 0.2 ? A_DIM : A_NORMAL);
        }
        return light >= 0.5 ? A_REVERSE : A_DIM;
    }

    // With the device off there is no LCD to compare, and only a resize or the controller's
    // revision counts.
    bool Dirty(const Controller& c) const {
        const board::LcdModule* lcd = c.Lcd();
        return resized || c.Revision() != revision ||
               (lcd != nullptr && lcd->Changes() != lcdChanges);
    }
};

Terminal::Terminal() : impl_(std::make_unique<Impl>()) {}

// Stop reads the controller's console text, so the controller must outlive a shell still started.
Terminal::~Terminal() {
    Stop();
}

bool Terminal::Start(Controller& controller, std::string* error) {
    // A second start is refused too. A passed check also means TERM is set, which the later error
    // message relies on.
    if (started_ || !TerminalAvailable()) {
        *error = "standard input and output are no terminal";
        return false;
    }
    controller_ = &controller;
    // Only the character classes: ncurses needs them for its wide characters, while the
    // firmware's number formatting stays that of the C locale.
    std::setlocale(LC_CTYPE, "");
    Impl& m = *impl_;
    m.text = std::make_unique<Latin1Converter>(UserCodeset());
    m.utf8 = m.text->Utf8();

    // The board's and the runner's messages on the error stream would tear the screen: they are
    // kept aside and shown when the screen is given back.
    std::fflush(stderr);
    m.stderrLog = std::tmpfile();
    if (m.stderrLog != nullptr) {
        // The copy keeps the old target; dup2 then redirects descriptor 2 itself, so writes that
        // bypass stdio are kept aside too.
        m.savedStderr = dup(STDERR_FILENO);
        dup2(fileno(m.stderrLog), STDERR_FILENO);
    }

    // An unknown terminal type would make initscr end the program with its message on the
    // error stream that is kept aside; it is found out first.
    int termError = 0;
    // Given an error pointer, setupterm returns a failure instead of exiting. Its terminal data
    // served only the test and is freed before newterm loads its own.
    if (setupterm(nullptr, STDOUT_FILENO, &termError) == OK) {
        del_curterm(cur_term);
        m.screen = newterm(nullptr, stdout, stdin);
    }
    if (m.screen == nullptr) {
        // started_ is still false, so Stop would not restore the stream; it must happen here.
        RestoreStderr();
        *error = std::string("the terminal (TERM=") + std::getenv("TERM") + ") cannot be used";
        return false;
    }
    started_ = true;
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    curs_set(0);
    // An Escape alone looks like the start of a key sequence; curses waits 25 ms for the rest
    // before reporting it.
    set_escdelay(25);
    // Reads return at once, which lets ReadKeys end when no input is left.
    timeout(0);
    if (has_colors()) {
        start_color();
        // Allows -1 as a colour, which the fault pair uses to keep the terminal's own background.
        use_default_colors();
        m.colours = true;
        m.colours256 = COLORS >= 256;
        if (!m.colours256) {
            init_pair(kGlassPair, COLOR_BLACK, COLOR_YELLOW);
            init_pair(kGlassDimPair, COLOR_BLACK, COLOR_GREEN);
        }
        init_pair(kFaultPair, COLOR_RED, -1);
    }
    Draw();
    return true;
}

void Terminal::Stop() {
    if (!started_) {
        return;
    }
    // Cleared first, so a second call, such as the destructor's, returns at once.
    started_ = false;
    // The screen ends before anything is printed; text written earlier would land in the curses
    // display.
    endwin();
    delscreen(impl_->screen);
    impl_->screen = nullptr;
    // What the screen showed stays in the terminal: the console text, then the messages.
    const std::string text = impl_->text->Convert(VisibleControls(controller_->ConsoleText()));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    RestoreStderr();
}

// The error stream back to where it went, and what was kept aside written to it.
void Terminal::RestoreStderr() {
    Impl& m = *impl_;
    // Messages still in the stdio buffer must reach the log before the descriptor is switched
    // back.
    std::fflush(stderr);
    if (m.savedStderr >= 0) {
        dup2(m.savedStderr, STDERR_FILENO);
        close(m.savedStderr);
        m.savedStderr = -1;
    }
    if (m.stderrLog != nullptr) {
        // Descriptor 2 shared the log's file position, which stands at the end after the writes.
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
    // With a change the time may already have passed: drawn 300 ms ago, it gives 260 ms ago, and
    // the service is due at once.
    return m.lastDraw + (m.Dirty(*controller_) ? kRedrawEvery : kClockEvery);
}

void Terminal::Service(TimePoint now) {
    if (!started_) {
        return;
    }
    ReadKeys();
    Impl& m = *impl_;
    // Draw reads the clock itself, so lastDraw can lie after the caller's now; the negative span
    // then draws nothing.
    const auto since = now - m.lastDraw;
    if ((m.Dirty(*controller_) && since >= kRedrawEvery) || since >= kClockEvery) {
        Draw();
    }
}

void Terminal::ReadKeys() {
    wint_t key;
    for (int got = get_wch(&key); got != ERR; got = get_wch(&key)) {
        const bool function = got == KEY_CODE_YES;
        if (function && key == KEY_RESIZE) {
            // Curses has already adopted the new size; clearok makes the next refresh repaint the
            // whole terminal, whose contents may have shifted. The event is not passed on as a
            // key.
            clearok(curscr, TRUE);
            impl_->resized = true;
            continue;
        }
        std::string label;
        const Key k = KeyOf(static_cast<int>(key), function, &label);
        controller_->OnKey(k, label);
    }
}

void Terminal::Draw() {
    Impl& m = *impl_;
    m.lastDraw = Clock::now();
    // Noted before the painting, so a revision made meanwhile leaves the screen dirty.
    m.revision = controller_->Revision();
    int height, width;
    getmaxyx(stdscr, height, width);
    const TerminalLayout layout = ChooseLayout(height, width, m.utf8);
    if (m.resized || layout.glassColumns != m.layout.glassColumns ||
        layout.glassLines != m.layout.glassLines) {
        m.lcdChanges = ~uint64_t{0}; // the glass's text laid out anew
    }
    m.resized = false;
    m.layout = layout;
    // Everything is painted anew into curses's memory; refresh sends only the cells that differ.
    erase();
    DrawStatus(width);
    DrawGlass();
    DrawPane(width);
    DrawHelp(width);
    refresh();
}

void Terminal::DrawStatus(int width) {
    // The text around the status takes 9 columns; a width of 80 offers it 70 and leaves one spare.
    const std::string status = " Qarvo  " + controller_->StatusLine(std::max(0, width - 10)) + " ";
    attron(A_REVERSE);
    mvhline(0, 0, ' ', width);
    mvaddnstr(0, 0, status.c_str(), width);
    attroff(A_REVERSE);
}

void Terminal::DrawGlass() {
    Impl& m = *impl_;
    const TerminalLayout& l = m.layout;
    if (l.glassLines == 0) {
        return;
    }
    const board::LcdModule* lcd = controller_->Lcd();
    // Line drawing: the terminal's own, except without UTF-8 (some multiplexers then show the
    // alternate character set as letters).
    const chtype ul = m.utf8 ? ACS_ULCORNER : '+', ur = m.utf8 ? ACS_URCORNER : '+';
    const chtype ll = m.utf8 ? ACS_LLCORNER : '+', lr = m.utf8 ? ACS_LRCORNER : '+';
    const chtype hl = m.utf8 ? ACS_HLINE : '-', vl = m.utf8 ? ACS_VLINE : '|';
    const int bottom = l.frameTop + l.glassLines + 1, right = l.glassColumns + 1;
    mvaddch(l.frameTop, 0, ul);
    mvhline(l.frameTop, 1, hl, l.glassColumns);
    mvaddch(l.frameTop, right, ur);
    const attr_t glass = m.GlassAttr(lcd != nullptr ? lcd->Backlight() : 0.0);
    for (int r = 0; r < l.glassLines; ++r) {
        mvaddch(l.frameTop + 1 + r, 0, vl);
        mvaddch(l.frameTop + 1 + r, right, vl);
    }
    if (lcd == nullptr) {
        // The device off: the glass unlit and empty.
        attron(glass);
        for (int r = 0; r < l.glassLines; ++r) {
            mvhline(l.frameTop + 1 + r, 1, ' ', l.glassColumns);
        }
        attroff(glass);
    } else if (l.picture) {
        const std::vector<std::string> cells = LcdCells(*lcd, l.cells, l.scale);
        attron(glass);
        for (int r = 0; r < l.glassLines; ++r) {
            mvaddstr(l.frameTop + 1 + r, 1, cells[r].c_str());
        }
        attroff(glass);
    } else {
        // Read back from the pixels as a person reads them, at each change of the glass.
        if (lcd->Changes() != m.lcdChanges) {
            m.glassText =
                LayGlassText(ReadGlassPixels(PixelsOf(*lcd)), l.glassColumns, l.glassLines, m.utf8);
        }
        for (int r = 0; r < l.glassLines && r < static_cast<int>(m.glassText.size()); ++r) {
            move(l.frameTop + 1 + r, 1);
            for (const GlassTextCell& cell : m.glassText[static_cast<size_t>(r)]) {
                const attr_t a = glass | (cell.inverted ? A_REVERSE : A_NORMAL);
                attron(a);
                addstr(cell.text.c_str());
                attroff(a);
            }
        }
    }
    if (lcd != nullptr) {
        // Stored only after the comparison above, which needs the count of the last drawing.
        m.lcdChanges = lcd->Changes();
    }
    mvaddch(bottom, 0, ll);
    mvhline(bottom, 1, hl, l.glassColumns);
    mvaddch(bottom, right, lr);
}

void Terminal::DrawPane(int width) {
    Impl& m = *impl_;
    const TerminalLayout& l = m.layout;
    // The live notices at the pane's foot, every one of them (as many consoleLines as there are).
    std::vector<std::string> notices;
    for (const std::string& n : controller_->Notices()) {
        for (std::string& line : WrapWords(n, std::max(1, width - 1))) {
            notices.push_back(" " + line);
        }
    }
    // Notices take their lines first: with 10 pane lines and 3 of notices, the console gets 7.
    // With 12 of notices it gets none and the first 2 are skipped.
    const int noticeLines = std::min(static_cast<int>(notices.size()), l.paneLines);
    const int consoleLines = l.paneLines - noticeLines;
    const int skip = static_cast<int>(notices.size()) - noticeLines; // the oldest, if too many
    attron(A_BOLD);
    for (int i = 0; i < noticeLines; ++i) {
        const std::string text = m.text->Convert(notices[static_cast<size_t>(skip + i)]);
        mvaddnstr(l.paneTop + consoleLines + i, 0, text.c_str(), width);
    }
    attroff(A_BOLD);
    // The key map takes the console's rows only; the notices are already drawn below it.
    if (controller_->KeyMapShown()) {
        const std::vector<std::string> map = controller_->KeyMapLines(width);
        for (int i = 0; i < consoleLines && i < static_cast<int>(map.size()); ++i) {
            mvaddnstr(l.paneTop + i, 0, map[static_cast<size_t>(i)].c_str(), width);
        }
        return;
    }
    // The rows are drawn without a length limit, so ConsoleRows must keep them within width and
    // consoleLines.
    const std::vector<ConsolePane::Line> rows = controller_->ConsoleRows(width, consoleLines);
    for (size_t i = 0; i < rows.size(); ++i) {
        const attr_t mark = !rows[i].fault ? A_NORMAL : m.colours ? COLOR_PAIR(kFaultPair) : A_BOLD;
        attron(mark);
        mvaddstr(l.paneTop + static_cast<int>(i), 0, m.text->Convert(rows[i].text).c_str());
        attroff(mark);
    }
}

void Terminal::DrawHelp(int width) {
    const TerminalLayout& l = impl_->layout;
    // Row 0 belongs to the status bar, so 0 or less means no help line.
    if (l.helpLine <= 0) {
        return;
    }
    const std::string help = " " + Controller::HelpLine(std::max(0, width - 1));
    attron(A_REVERSE);
    mvhline(l.helpLine, 0, ' ', width);
    mvaddnstr(l.helpLine, 0, help.c_str(), width);
    attroff(A_REVERSE);
}

} // namespace sim
