#include "Terminal.h"

#include "ConsoleText.h"
#include "Pictures.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// The remote control's keys on the keyboard: filled in when the remote is modelled. A key found
// here is taken by the remote and does not reach the console.
struct RemoteKey {
    int key;           // as ncurses reports it
    const char* label; // shown in the help line
    const char* button;
};
constexpr RemoteKey kRemoteKeys[] = {
    {0, nullptr, nullptr}, // (none yet)
};

const RemoteKey* FindRemoteKey(int key) {
    for (const RemoteKey& k : kRemoteKeys) {
        if (k.label != nullptr && k.key == key) {
            return &k;
        }
    }
    return nullptr;
}

// Glass colours of the 256-colour palette from unlit to fully lit, and the ink.
constexpr short kGlassRamp[] = {58, 64, 100, 106, 142, 148, 149, 191};
constexpr short kInk256 = 16;

constexpr milliseconds kRedrawEvery{40};
constexpr milliseconds kPollEvery{10};
constexpr milliseconds kMaxLag{250};
constexpr size_t kConsoleLines = 1000;

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

bool TerminalAvailable() {
    const char* term = std::getenv("TERM");
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' &&
           std::strcmp(term, "dumb") != 0;
}

struct Terminal::Impl {
    // The console text as lines (Latin-1 bytes as the firmware wrote them).
    struct Lines {
        std::deque<std::string> done;
        std::string partial;
        void Add(std::string_view text) {
            for (char c : text) {
                if (c == '\n') {
                    done.push_back(std::move(partial));
                    partial.clear();
                    if (done.size() > kConsoleLines) {
                        done.pop_front();
                    }
                } else if (c != '\r') {
                    partial += c;
                }
            }
        }
    };
    std::shared_ptr<Lines> console = std::make_shared<Lines>();
    size_t faultsShown = 0;
    bool utf8 = false;
    bool colours256 = false;
    bool colours = false;
    short glass = -1;
    bool anchored = false;
    Clock::time_point wallAnchor;
    board::Time virtualAnchor = 0;
    Clock::time_point lastDraw;
    Clock::time_point lastPoll;
    int savedStderr = -1;
    std::FILE* stderrLog = nullptr;
    SCREEN* screen = nullptr;
    void (*savedSigint)(int) = SIG_DFL;

    // A console line for the screen: Latin-1 to UTF-8 (or '?'), control characters as spaces.
    std::string Show(const std::string& line) const {
        std::string out;
        for (char ch : line) {
            unsigned c = static_cast<unsigned char>(ch);
            if (c == '\t') {
                out += "    ";
            } else if (c < 0x20 || c == 0x7F) {
                out += ' ';
            } else if (c >= 0x80) {
                if (utf8) {
                    AppendUtf8(out, c);
                } else {
                    out += '?';
                }
            } else {
                out += static_cast<char>(c);
            }
        }
        return out;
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
    impl_->utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    // The board's and the runner's messages on the error stream would tear the screen: they are
    // kept aside and shown when the screen is given back.
    std::fflush(stderr);
    impl_->stderrLog = std::tmpfile();
    if (impl_->stderrLog != nullptr) {
        impl_->savedStderr = dup(STDERR_FILENO);
        dup2(fileno(impl_->stderrLog), STDERR_FILENO);
    }

    // An unknown terminal type would make initscr end the program with its message on the
    // error stream that is kept aside; it is found out first, and the run goes on without the
    // front end.
    int termError = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &termError) == OK) {
        del_curterm(cur_term);
        impl_->screen = newterm(nullptr, stdout, stdin);
    }
    if (impl_->screen == nullptr) {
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
        impl_->colours = true;
        impl_->colours256 = COLORS >= 256;
        if (!impl_->colours256) {
            init_pair(1, COLOR_BLACK, COLOR_YELLOW);
            init_pair(2, COLOR_BLACK, COLOR_GREEN);
        }
        init_pair(3, COLOR_RED, -1);
    }
    g_interrupted = 0;
    impl_->savedSigint = std::signal(SIGINT, OnInterrupt);

    std::shared_ptr<Impl::Lines> pane = impl_->console;
    board_.Con().AddObserver([pane](const board::Console::Piece& p) { pane->Add(p.text); });
    board_.SetPacer([this](board::Time target) { Pace(target); });
    impl_->lastDraw = impl_->lastPoll = Clock::now();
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
    const std::string text = Latin1Converter(UserCodeset()).Convert(board_.Con().All());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    RestoreStderr();
}

// The error stream back to where it went, and what was kept aside written to it.
void Terminal::RestoreStderr() {
    std::fflush(stderr);
    if (impl_->savedStderr >= 0) {
        dup2(impl_->savedStderr, STDERR_FILENO);
        close(impl_->savedStderr);
        impl_->savedStderr = -1;
    }
    if (impl_->stderrLog != nullptr) {
        std::rewind(impl_->stderrLog);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, impl_->stderrLog)) > 0) {
            std::fwrite(buffer, 1, n, stderr);
        }
        std::fclose(impl_->stderrLog);
        impl_->stderrLog = nullptr;
    }
}

void Terminal::Pace(board::Time target) {
    Impl& m = *impl_;
    Clock::time_point now = Clock::now();
    auto wallOf = [&m](board::Time t) { return m.wallAnchor + nanoseconds(t - m.virtualAnchor); };
    // Virtual time follows the wall clock from the first jump on; when the firmware fell far
    // behind (the host was busy), the pace starts afresh instead of racing to catch up.
    if (!m.anchored || wallOf(board_.Now()) + kMaxLag < now) {
        m.anchored = true;
        m.wallAnchor = now;
        m.virtualAnchor = board_.Now();
    }
    for (;;) {
        if (g_interrupted || board_.Now() >= quitDeadline_) {
            quit_ = true;
        }
        if (now - m.lastPoll >= kPollEvery) {
            Poll(0);
        }
        if (now - m.lastDraw >= kRedrawEvery) {
            Draw();
        }
        if (quit_) {
            board_.Halt(board::StopReason::kQuit);
        }
        auto remaining = wallOf(target) - now;
        if (remaining <= nanoseconds(0)) {
            return;
        }
        auto wait = std::chrono::duration_cast<milliseconds>(remaining);
        Poll(static_cast<int>(std::clamp<int64_t>(wait.count(), 0, kPollEvery.count())));
        now = Clock::now();
    }
}

void Terminal::Poll(int waitMs) {
    impl_->lastPoll = Clock::now();
    timeout(waitMs);
    for (int ch = getch(); ch != ERR; ch = getch()) {
        HandleKey(ch);
        timeout(0);
    }
}

void Terminal::HandleKey(int key) {
    if (key == KEY_RESIZE) {
        clear();
        Draw();
        return;
    }
    if (key == 'q') {
        // The first q switches the jukebox off as its console's Escape does (the browser and
        // the player both end on it), so the settings are written back; a second q, or a
        // firmware that is still running three seconds later, stops it at once.
        if (quitDeadline_ != board::kNever) {
            quit_ = true;
        } else {
            quitDeadline_ = board_.Now() + 3 * board::kSecond;
            board_.Con().PushKey(27);
        }
        return;
    }
    if (FindRemoteKey(key) != nullptr) {
        return; // the remote's keys come with the remote model
    }
    if (key == KEY_ENTER || key == '\n') {
        key = '\r';
    } else if (key == KEY_BACKSPACE) {
        key = 8;
    }
    if (key >= 0 && key < 256) {
        board_.Con().PushKey(key);
    }
}

void Terminal::Draw() {
    Impl& m = *impl_;
    m.lastDraw = Clock::now();
    const board::LcdModule* lcd = FindLcd(board_);
    int rows, cols;
    getmaxyx(stdscr, rows, cols);
    erase();

    const double light = lcd != nullptr ? lcd->Backlight() : 0.0;
    char status[160];
    std::snprintf(status, sizeof status, " Qarvo  %9.3f s  backlight %3d%% ",
                  board::ToSeconds(board_.Now()), static_cast<int>(light * 100 + 0.5));
    attron(A_REVERSE);
    mvaddnstr(0, 0, status, cols);
    attroff(A_REVERSE);

    // The glass: half blocks when 122 columns and 16 lines fit, braille cells otherwise.
    constexpr int W = board::LcdModule::kWidth, H = board::LcdModule::kHeight;
    const bool braille = m.utf8 && (cols < W + 2 || rows < H / 2 + 3);
    const int cellW = braille ? 2 : 1, cellH = braille ? 4 : 2;
    const int boxW = W / cellW + (W % cellW ? 1 : 0), boxH = H / cellH;
    attr_t glassAttr = A_NORMAL;
    if (m.colours256) {
        int steps = static_cast<int>(sizeof kGlassRamp / sizeof kGlassRamp[0]);
        short glass =
            kGlassRamp[std::clamp(static_cast<int>(light * (steps - 1) + 0.5), 0, steps - 1)];
        if (glass != m.glass) {
            init_pair(1, kInk256, glass);
            m.glass = glass;
        }
        glassAttr = COLOR_PAIR(1);
    } else if (m.colours) {
        glassAttr = COLOR_PAIR(light >= 0.5 ? 1 : 2) | (light < 0.2 ? A_DIM : A_NORMAL);
    } else {
        glassAttr = light >= 0.5 ? A_REVERSE : A_DIM;
    }
    const int top = 1;
    // Line drawing: the terminal's own, except without UTF-8 (some multiplexers then show the
    // alternate character set as letters).
    const chtype ul = m.utf8 ? ACS_ULCORNER : '+', ur = m.utf8 ? ACS_URCORNER : '+';
    const chtype ll = m.utf8 ? ACS_LLCORNER : '+', lr = m.utf8 ? ACS_LRCORNER : '+';
    const chtype hl = m.utf8 ? ACS_HLINE : '-', vl = m.utf8 ? ACS_VLINE : '|';
    if (lcd != nullptr && rows > boxH + 2) {
        mvaddch(top, 0, ul);
        hline(hl, std::min(boxW, cols - 2));
        mvaddch(top, std::min(boxW + 1, cols - 1), ur);
        for (int r = 0; r < boxH; ++r) {
            std::string line;
            for (int c = 0; c < std::min(boxW, cols - 1); ++c) {
                int x = c * cellW, y = r * cellH;
                if (braille) {
                    static constexpr int kDot[2][4] = {{0x01, 0x02, 0x04, 0x40},
                                                       {0x08, 0x10, 0x20, 0x80}};
                    int bits = 0;
                    for (int dx = 0; dx < 2; ++dx) {
                        for (int dy = 0; dy < 4; ++dy) {
                            if (lcd->Pixel(x + dx, y + dy)) {
                                bits |= kDot[dx][dy];
                            }
                        }
                    }
                    AppendUtf8(line, 0x2800u + bits);
                } else {
                    int v = (lcd->Pixel(x, y) ? 1 : 0) | (lcd->Pixel(x, y + 1) ? 2 : 0);
                    if (m.utf8) {
                        static const char* const kHalf[] = {" ", "\u2580", "\u2584", "\u2588"};
                        line += kHalf[v];
                    } else {
                        line += " '.:"[v];
                    }
                }
            }
            mvaddch(top + 1 + r, 0, vl);
            attron(glassAttr);
            mvaddnstr(top + 1 + r, 1, line.c_str(), -1);
            attroff(glassAttr);
            if (boxW + 1 < cols) {
                mvaddch(top + 1 + r, boxW + 1, vl);
            }
        }
        mvaddch(top + boxH + 1, 0, ll);
        hline(hl, std::min(boxW, cols - 2));
        mvaddch(top + boxH + 1, std::min(boxW + 1, cols - 1), lr);
    } else if (rows > 2) {
        char need[64];
        std::snprintf(need, sizeof need, "(too few lines for the LCD: %d at least)", boxH + 3);
        mvaddnstr(top, 0, need, cols);
    }

    // New board faults join the console pane, marked.
    const auto& faults = board_.Faults();
    for (; m.faultsShown < faults.size(); ++m.faultsShown) {
        m.console->done.push_back("\x01"
                                  "board fault: " +
                                  faults[m.faultsShown]);
    }
    while (m.console->done.size() > kConsoleLines) {
        m.console->done.pop_front();
    }

    // The console pane: the latest lines, wrapped, above the help line.
    const int paneTop = top + boxH + 2, paneBottom = rows - 2;
    if (paneBottom >= paneTop && cols > 0) {
        std::vector<std::pair<std::string, bool>> wrapped;
        auto wrap = [&](const std::string& raw) {
            bool fault = !raw.empty() && raw[0] == '\x01';
            std::string text = fault ? raw.substr(1) : m.Show(raw);
            // Wrap by characters, not bytes (UTF-8 continuation bytes do not count).
            std::string piece;
            int width = 0;
            for (size_t i = 0; i < text.size(); ++i) {
                unsigned char c = static_cast<unsigned char>(text[i]);
                if ((c & 0xC0) != 0x80 && width == cols) {
                    wrapped.emplace_back(piece, fault);
                    piece.clear();
                    width = 0;
                }
                piece += text[i];
                if ((c & 0xC0) != 0x80) {
                    ++width;
                }
            }
            wrapped.emplace_back(piece, fault);
        };
        const int paneRows = paneBottom - paneTop + 1;
        // Enough source lines for the pane, from the end.
        size_t first = m.console->done.size() > static_cast<size_t>(paneRows)
                           ? m.console->done.size() - paneRows
                           : 0;
        for (size_t i = first; i < m.console->done.size(); ++i) {
            wrap(m.console->done[i]);
        }
        if (!m.console->partial.empty()) {
            wrap(m.console->partial);
        }
        size_t start =
            wrapped.size() > static_cast<size_t>(paneRows) ? wrapped.size() - paneRows : 0;
        for (size_t i = start; i < wrapped.size(); ++i) {
            int y = paneTop + static_cast<int>(i - start);
            if (wrapped[i].second && m.colours) {
                attron(COLOR_PAIR(3));
            }
            mvaddstr(y, 0, wrapped[i].first.c_str());
            if (wrapped[i].second && m.colours) {
                attroff(COLOR_PAIR(3));
            }
        }
    }

    std::string help = " q: switch off (q again: stop at once)   any other key: console key";
    for (const RemoteKey& k : kRemoteKeys) {
        if (k.label != nullptr) {
            help += std::string("   ") + k.label + ": " + k.button;
        }
    }
    attron(A_REVERSE);
    mvaddnstr(rows - 1, 0, help.c_str(), cols);
    attroff(A_REVERSE);
    refresh();
}

} // namespace sim
