#include "sim/frontend/window/Window.h"

#include "sim/frontend/core/Session.h"
#include "sim/run/ConsoleText.h"

#include "board/remote/InfraredRemote.h"
#include "board/services/FileSystem.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace sim {

namespace {

using Clock = HostClock::Clock;

// Colours (0xAARRGGBB).
constexpr uint32_t kBackground = 0xFF26292C;
constexpr uint32_t kBezel = 0xFF0E0F10;
constexpr uint32_t kBezelEdge = 0xFF45494D;
constexpr uint32_t kText = 0xFFD8DCD0;
constexpr uint32_t kDimText = 0xFF8C9290;
constexpr uint32_t kFaultText = 0xFFFF7A6A;
constexpr uint32_t kPaneColour = 0xFF17191A;
constexpr uint32_t kRemoteBody = 0xFF33373B;
constexpr uint32_t kRemoteEdge = 0xFF4E5358;
constexpr uint32_t kButton = 0xFF4A5056;
constexpr uint32_t kButtonTransport = 0xFF3F5670;
constexpr uint32_t kButtonPower = 0xFF9A2F2A;
constexpr uint32_t kButtonEdge = 0xFF1C1E20;
constexpr uint32_t kTip = 0xFFF2EDB8;
constexpr uint32_t kTipText = 0xFF202020;

uint32_t Lighter(uint32_t argb, int by) {
    auto c = [&](int shift) {
        const int v = std::clamp(static_cast<int>((argb >> shift) & 0xFF) + by, 0, 255);
        return static_cast<uint32_t>(v) << shift;
    };
    return 0xFF000000u | c(16) | c(8) | c(0);
}

bool Transport(int button) {
    static const char* const kNames[] = {"PLAY", "STOP",        "PAUSE",       "PREV",
                                         "NEXT", "FAST_REWIND", "FAST_FORWARD"};
    for (const char* n : kNames) {
        if (board::RemoteButton(n) == button) {
            return true;
        }
    }
    return false;
}

// UTF-8 text (SDL's text input) to code points.
std::u32string DecodeUtf8(const char* text) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        char32_t c = *p;
        int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c = more == 0 ? c : c & (0x3F >> more);
        ++p;
        for (; more > 0 && (*p & 0xC0) == 0x80; --more, ++p) {
            c = c << 6 | (*p & 0x3F);
        }
        out += c;
    }
    return out;
}

// The tool line's commands.
struct Tool {
    const char* label;
    SDL_Keycode key;
};
constexpr Tool kTools[] = {
    {"F1 keys", SDLK_F1},        {"F2 console", SDLK_F2},   {": console key", SDLK_COLON},
    {"F5 power cycle", SDLK_F5}, {"F12 picture", SDLK_F12},
};
constexpr int kToolCount = static_cast<int>(std::size(kTools));

// The remote in hand: its name (--remote), or null without one.
const board::InfraredRemote* Remote(const board::Board& board) {
    return board.Find<board::InfraredRemote>(board::kRemoteName);
}

std::string RemoteName(const board::Board& board) {
    const board::InfraredRemote* remote = Remote(board);
    return remote != nullptr ? remote->Name() : "no";
}

std::string Seconds(board::Time t) {
    const long long s = t / board::kSecond;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
              std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
        *error = "cannot write " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

} // namespace

const KeyBindings& WindowKeyBindings() {
    static const KeyBindings kBindings = [] {
        KeyBindings b = {
            {Key::Named(NamedKey::kEnter), board::RemoteButton("PLAY")},
            {Key::Named(NamedKey::kBackspace), board::RemoteButton("STOP")},
        };
        const KeyBindings& terminal = TerminalKeyBindings();
        b.insert(b.end(), terminal.begin(), terminal.end());
        return b;
    }();
    return kBindings;
}

// What the board's observers fill as the run goes: the console pane (Latin-1, as the LCD font
// draws it) and whether it changed.
struct Window::Fed {
    ConsolePane pane{false};
    bool changed = true;
};

Window::Window(WindowOptions options) : options_(std::move(options)), console_(options_.console) {}

Window::~Window() {
    Detach();
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    if (sdlStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool Window::Open(std::string* error) {
    // Ctrl-C is the session's (it stops the run at once), not a quit event of SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A compositor left running, and the screen saver allowed.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    const bool named = set("SDL_VIDEODRIVER");
    if (!named && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        *error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = std::string("no window: ") + SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    // Without a display SDL settles for a driver that draws nowhere: a window nobody sees is
    // refused, unless it was asked for by name (SDL_VIDEODRIVER).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && !named &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        *error = std::string("no display to open a window on (only SDL's ") + driver + " driver)";
        return false;
    }
    // On X11 the window's surface goes to the server as shared-memory images of the changed
    // rectangles. SDL would otherwise hand it over as a texture of a renderer, which without a
    // graphics card a software OpenGL draws (several threads, the whole window every time).
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    std::string why;
    for (const std::string& path : options_.fontPaths) {
        if (font_.Load(path, &why)) {
            break;
        }
    }
    const WindowSize size = WindowSizeFor(options_.zoom, console_);
    window_ = SDL_CreateWindow("qarvo", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               size.width, size.height, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        *error = std::string("no window: ") + SDL_GetError();
        return false;
    }
    const WindowSize smallest = WindowSizeFor(1, false);
    SDL_SetWindowMinimumSize(window_, smallest.width, smallest.height);
    if (SDL_GetWindowSurface(window_) == nullptr) {
        *error = std::string("no window surface: ") + SDL_GetError();
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
        wakeFd_ = ConnectionNumber(info.info.x11.display);
    }
    SDL_StartTextInput();
    LayOut();
    if (!font_.Loaded()) {
        Notice("no label font (" + why + ")");
    }
    return true;
}

void Window::Attach(board::Board& board, Session& session) {
    board_ = &board;
    session_ = &session;
    powerCycle_ = false;
    held_ = -1;
    fed_ = std::make_shared<Fed>();
    std::shared_ptr<Fed> fed = fed_;
    board.Con().AddObserver([fed](const board::Console::Piece& p) {
        fed->pane.AddText(VisibleControls(p.text));
        fed->changed = true;
    });
    board.Reported().SetSink([fed](const board::Report& r) {
        const bool fault = r.kind == board::Report::kFault;
        fed->pane.AddFault((fault ? "board fault: " : "not modelled: ") + r.text);
        fed->changed = true;
        std::fprintf(stderr, "qarvo board: %s%s (at %.6f s)\n",
                     fault ? "" : "not modelled: ", r.text.c_str(), board::ToSeconds(r.time));
    });
    SDL_SetWindowTitle(
        window_, (std::string("qarvo - the jukebox (remote: ") + RemoteName(board) + ")").c_str());
    glassChanges_ = ~0ull;
    glassShown_.clear();
    dirty_ = kAllParts;
}

void Window::Detach() {
    if (board_ != nullptr && held_ >= 0 && session_ != nullptr) {
        session_->Release();
    }
    held_ = -1;
    board_ = nullptr;
    session_ = nullptr;
}

void Window::Notice(const std::string& text) {
    notice_ = text;
    noticeUntil_ = Clock::now() + kNoticeFor;
    dirty_ |= kStatus;
}

void Window::LayOut() {
    // The surface of the window's new size (SDL makes it anew after a resize).
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    const int w = surface != nullptr ? surface->w : 0, h = surface != nullptr ? surface->h : 0;
    layout_ = LayOutWindow(w, h, console_);
    if (canvas_.Width() != w || canvas_.Height() != h) {
        canvas_.Resize(w, h);
    }
    dirty_ = kAllParts;
}

void Window::Service(TimePoint now) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        Handle(event);
    }
    swallowText_ = false;
    if (board_ != nullptr) {
        // The firmware sends its whole screen on every pass: a moved change count is looked at,
        // and only a glass that looks different is drawn again.
        if (const board::LcdModule* lcd = FindLcd(*board_)) {
            if (lcd->Changes() != glassChanges_) {
                glassChanges_ = lcd->Changes();
                std::string shown = LcdText(*lcd);
                shown += std::to_string(lcd->Backlight());
                if (shown != glassShown_) {
                    glassShown_.swap(shown);
                    dirty_ |= kGlass;
                }
            }
        }
        for (int i = 0; i < 2; ++i) {
            std::string s = StatusLine(i);
            if (s != status_[i]) {
                status_[i].swap(s);
                dirty_ |= kStatus;
            }
        }
    }
    if (fed_ && fed_->changed) {
        dirty_ |= kPane;
    }
    if (!notice_.empty() && now >= noticeUntil_) {
        notice_.clear();
        dirty_ |= kStatus;
    }
    // A hidden window draws nothing; showing it again draws it whole.
    if (dirty_ != 0 && !hidden_ && now >= lastDraw_ + kRedrawEvery) {
        lastDraw_ = now;
        Draw(dirty_);
        dirty_ = 0;
        // Drawing talks to the X server, which may bring events along; they are taken now, so
        // that the pacer's sleep on the connection does not miss them.
        while (SDL_PollEvent(&event)) {
            Handle(event);
        }
        swallowText_ = false;
    }
}

Window::TimePoint Window::NextService(TimePoint now) const {
    // Without a connection to sleep on (not X11), the events are looked for every 10 ms.
    TimePoint next = wakeFd_ < 0 ? now + std::chrono::milliseconds(10) : TimePoint::max();
    bool pending = !hidden_ && (dirty_ != 0 || (fed_ && fed_->changed));
    if (board_ != nullptr) {
        if (const board::LcdModule* lcd = FindLcd(*board_)) {
            pending = pending || lcd->Changes() != glassChanges_;
        }
        // The clock on the status line moves every virtual second.
        const board::Time intoSecond = board_->Now() % board::kSecond;
        next = std::min(next, now + std::chrono::nanoseconds(board::kSecond - intoSecond));
    }
    if (pending) {
        next = std::min(next, std::max(now, lastDraw_ + kRedrawEvery));
    }
    if (!notice_.empty()) {
        next = std::min(next, noticeUntil_);
    }
    return next;
}

void Window::Handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (session_ != nullptr) {
                if (!session_->SwitchingOff()) {
                    Notice("switching off (close again: stop at once)");
                }
                session_->SwitchOff();
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            LayOut();
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            hidden_ = true;
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_EXPOSED:
            hidden_ = false;
            dirty_ = kAllParts;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_LEAVE:
            if (hover_ >= 0 || hoverTool_ >= 0) {
                hover_ = hoverTool_ = -1;
                dirty_ |= kRemote | kStatus;
            }
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEMOTION: {
        const int b = layout_.ButtonAt(e.motion.x, e.motion.y);
        int tool = -1;
        for (int i = 0; i < kToolCount; ++i) {
            if (toolRects_[i].Contains(e.motion.x, e.motion.y)) {
                tool = i;
            }
        }
        if (b != hover_) {
            hover_ = b;
            dirty_ |= kRemote;
        }
        if (tool != hoverTool_) {
            hoverTool_ = tool;
            dirty_ |= kStatus;
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            OnClick(e.button.x, e.button.y);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && held_ >= 0) {
            if (session_ != nullptr) {
                session_->Release();
            }
            held_ = -1;
            dirty_ |= kRemote | kStatus;
        }
        break;
    case SDL_KEYDOWN: {
        const SDL_Keycode k = e.key.keysym.sym;
        if ((k >= SDLK_LCTRL && k <= SDLK_RGUI) || k == SDLK_CAPSLOCK || k == SDLK_NUMLOCKCLEAR ||
            k == SDLK_MODE) {
            break; // a modifier alone is no key
        }
        NamedKey named = NamedKey::kNone;
        switch (k) {
        case SDLK_LEFT:
            named = NamedKey::kLeft;
            break;
        case SDLK_RIGHT:
            named = NamedKey::kRight;
            break;
        case SDLK_UP:
            named = NamedKey::kUp;
            break;
        case SDLK_DOWN:
            named = NamedKey::kDown;
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            named = NamedKey::kEnter;
            break;
        case SDLK_BACKSPACE:
            named = NamedKey::kBackspace;
            break;
        case SDLK_ESCAPE:
            named = NamedKey::kEscape;
            break;
        case SDLK_TAB:
            named = NamedKey::kTab;
            break;
        case SDLK_F1:
            named = NamedKey::kF1;
            break;
        case SDLK_F12:
            named = NamedKey::kF12;
            break;
        default:
            // Keys with a character come as text input; the other function keys here.
            if (k == SDLK_F2 || k == SDLK_F5 || (k >= SDLK_F3 && k <= SDLK_F11) ||
                (k & SDLK_SCANCODE_MASK) != 0) {
                named = NamedKey::kOther;
            }
            break;
        }
        if (keyMap_) {
            // The key map closes with any key, which does nothing else.
            keyMap_ = false;
            swallowText_ = true;
            dirty_ |= kRemote | kPane;
            break;
        }
        if (k == SDLK_F2) {
            console_ = !console_;
            LayOut();
        } else if (k == SDLK_F5) {
            PowerCycle();
        } else if (named != NamedKey::kNone) {
            if (named == NamedKey::kOther) {
                Notice(std::string(SDL_GetKeyName(k)) + " has no meaning here (F1: the keys)");
            } else {
                OnKey(Key::Named(named));
            }
            swallowText_ = true;
        }
        break;
    }
    case SDL_TEXTINPUT:
        if (!swallowText_) {
            for (char32_t c : DecodeUtf8(e.text.text)) {
                OnKey(Key::Char(c));
            }
        }
        break;
    default:
        break;
    }
}

void Window::OnKey(Key key) {
    if (session_ == nullptr) {
        return;
    }
    if (consolePrefix_) {
        consolePrefix_ = false;
        const char32_t c = ConsoleChar(key);
        if (c == 0) {
            Notice(KeyLabel(key) + " is no console key; nothing typed");
            return;
        }
        switch (session_->TypeKey(c)) {
        case Session::Typed::kTaken:
            Notice("console key " + KeyLabel(key) + " typed");
            break;
        case Session::Typed::kDropped:
            Notice("console key dropped: " + std::to_string(Session::kTypeAhead) +
                   " keys are waiting");
            break;
        case Session::Typed::kNotLatin1:
            Notice("that character is not in the console's character set (Latin-1)");
            break;
        }
        return;
    }
    if (key.name == NamedKey::kF1 || key == Key::Char('?')) {
        ShowKeyMap();
        return;
    }
    if (key.name == NamedKey::kF12) {
        Shot();
        return;
    }
    if (key == Key::Char(':')) {
        consolePrefix_ = true;
        Notice("console key: the next key goes to the console");
        return;
    }
    if (const KeyBinding* b = FindBinding(WindowKeyBindings(), key)) {
        session_->Press(b->button);
        return;
    }
    if (key.name == NamedKey::kEscape) {
        Notice("Escape does nothing here (close the window or POWER to switch off)");
        return;
    }
    Notice(KeyLabel(key) + " is no key of the remote (F1: the keys; ':' then a key: console)");
}

void Window::OnClick(int x, int y) {
    if (keyMap_) {
        keyMap_ = false;
        dirty_ |= kRemote | kPane;
    }
    const int b = layout_.ButtonAt(x, y);
    if (b >= 0 && session_ != nullptr) {
        held_ = b;
        session_->HoldDown(b);
        dirty_ |= kRemote | kStatus;
        return;
    }
    for (int i = 0; i < kToolCount; ++i) {
        if (!toolRects_[i].Contains(x, y)) {
            continue;
        }
        switch (kTools[i].key) {
        case SDLK_F1:
            ShowKeyMap();
            break;
        case SDLK_F2:
            console_ = !console_;
            LayOut();
            break;
        case SDLK_COLON:
            OnKey(Key::Char(':'));
            break;
        case SDLK_F5:
            PowerCycle();
            break;
        case SDLK_F12:
            Shot();
            break;
        default:
            break;
        }
    }
}

// The key map shows in the console pane, which comes back for it if it was hidden.
void Window::ShowKeyMap() {
    keyMap_ = true;
    if (!console_) {
        console_ = true;
        LayOut();
    }
    dirty_ |= kRemote | kPane;
}

void Window::PowerCycle() {
    if (session_ == nullptr) {
        return;
    }
    powerCycle_ = true;
    Notice("power cycle: the board starts again");
    session_->StopAtOnce("power cycle");
}

void Window::Shot() {
    if (board_ == nullptr) {
        return;
    }
    const board::LcdModule* lcd = FindLcd(*board_);
    if (lcd == nullptr) {
        Notice("no picture: the board has no LCD");
        return;
    }
    // The glass as the window shows it now: drawn afresh and read back from the window.
    Draw(kAllParts);
    WindowCanvas screen;
    std::string error;
    if (!ReadScreen(&screen, &error)) {
        Notice("no picture: " + error);
        return;
    }
    const Rect g = layout_.glass;
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(g.w) * g.h * 3);
    for (int y = g.y; y < g.Bottom(); ++y) {
        for (int x = g.x; x < g.Right(); ++x) {
            const bool inside = x >= 0 && y >= 0 && x < screen.Width() && y < screen.Height();
            const uint32_t p = inside ? screen.At(x, y) : 0;
            rgb.push_back(static_cast<uint8_t>(p >> 16));
            rgb.push_back(static_cast<uint8_t>(p >> 8));
            rgb.push_back(static_cast<uint8_t>(p));
        }
    }
    const std::filesystem::path dir = options_.shotsDir.empty() ? "." : options_.shotsDir;
    char name[32];
    std::snprintf(name, sizeof name, "window_%03d", ++shots_);
    const std::string base = (dir / name).string();
    // Each file is whole once it has its name: written aside, then renamed.
    std::error_code ec;
    if (!WritePng(base + ".png.part", g.w, g.h, rgb, &error)) {
        Notice("no picture: " + error);
        return;
    }
    std::filesystem::rename(base + ".png.part", base + ".png", ec);
    {
        std::ofstream text(base + ".txt.part", std::ios::binary);
        text << LcdText(*lcd);
        if (!text.flush()) {
            Notice("no picture: cannot write " + base + ".txt");
            return;
        }
    }
    std::filesystem::rename(base + ".txt.part", base + ".txt", ec);
    if (ec) {
        Notice("no picture: " + ec.message());
        return;
    }
    Notice("picture " + base + ".png");
}

bool Window::ReadScreen(WindowCanvas* out, std::string* error) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
        *error = SDL_GetError();
        return false;
    }
    out->Resize(surface->w, surface->h);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        *error = SDL_GetError();
        return false;
    }
    const bool read = SDL_ConvertPixels(surface->w, surface->h, surface->format->format,
                                        surface->pixels, surface->pitch, SDL_PIXELFORMAT_ARGB8888,
                                        out->MutablePixels(), surface->w * 4) == 0;
    if (!read) {
        *error = SDL_GetError();
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    return read;
}

std::string Window::StatusLine(int line) const {
    if (board_ == nullptr) {
        return "";
    }
    if (line == 0) {
        std::string s = Seconds(board_->Now());
        if (const board::LcdModule* lcd = FindLcd(*board_)) {
            char duty[32];
            std::snprintf(duty, sizeof duty, "   backlight %.1f%%", lcd->Backlight() * 100);
            s += duty;
        }
        if (auto* fs = board_->Find<board::FileSystem>(board::kFileSystemName)) {
            std::string playing;
            for (const std::string& name : fs->OpenFileNames()) {
                if (name.rfind("A:", 0) != 0) {
                    playing += (playing.empty() ? "" : ", ") + name;
                }
            }
            if (!playing.empty()) {
                s += "   " + playing;
            }
        }
        return s;
    }
    if (!notice_.empty()) {
        return notice_;
    }
    if (held_ >= 0) {
        return std::string("holding ") + board::kRemoteButtonNames[held_];
    }
    return session_ != nullptr ? session_->SoundStatus() : "";
}

void Window::Draw(unsigned parts) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
        return;
    }
    if (surface->w != canvas_.Width() || surface->h != canvas_.Height()) {
        LayOut(); // resized since the last event
    }
    if ((dirty_ & kAllParts) == kAllParts) {
        parts = kAllParts;
    }
    WindowCanvas& c = canvas_;
    const WindowLayout& l = layout_;
    std::vector<SDL_Rect> rects;
    auto shown = [&](Rect r) {
        // Clipped to the window: a small window cuts the remote or the pane.
        const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        const int x1 = std::min(r.Right(), c.Width()), y1 = std::min(r.Bottom(), c.Height());
        if (x1 > x0 && y1 > y0) {
            rects.push_back({x0, y0, x1 - x0, y1 - y0});
        }
    };
    if (parts == kAllParts) {
        c.Fill(kBackground);
        c.FillRect(l.bezel, kBezel);
        c.Outline(l.bezel, kBezelEdge);
        shown({0, 0, c.Width(), c.Height()});
    }
    if ((parts & kGlass) != 0 && board_ != nullptr) {
        if (const board::LcdModule* lcd = FindLcd(*board_)) {
            RenderGlass(*lcd, l.zoom, &glass_);
            c.Blit(glass_, l.glass.x, l.glass.y);
            shown(l.glass);
        }
    }
    if ((parts & kStatus) != 0) {
        constexpr int s = WindowLayout::kTextScale;
        c.FillRect(l.status, kBackground);
        c.Clip(l.status);
        for (int i = 0; i < 2; ++i) {
            status_[i] = StatusLine(i);
            c.Text(font_, l.status.x, l.status.y + 2 + i * WindowLayout::kLineHeight, status_[i], s,
                   i == 1 && !notice_.empty() ? kTip : kText);
        }
        DrawTools();
        c.Unclip();
        shown(l.status);
    }
    if ((parts & kPane) != 0) {
        if (console_) {
            DrawPane();
            shown(l.console);
        }
        if (fed_) {
            fed_->changed = false;
        }
    }
    if ((parts & kRemote) != 0) {
        DrawRemote();
        shown(l.remote);
    }
    if (rects.empty()) {
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    const int bytes = surface->format->BytesPerPixel;
    for (const SDL_Rect& r : rects) {
        const uint32_t* from = c.Pixels() + static_cast<size_t>(r.y) * c.Width() + r.x;
        auto* to = static_cast<uint8_t*>(surface->pixels) +
                   static_cast<size_t>(r.y) * surface->pitch + static_cast<size_t>(r.x) * bytes;
        SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, c.Width() * 4,
                          surface->format->format, to, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

void Window::DrawTools() {
    WindowCanvas& c = canvas_;
    constexpr int s = WindowLayout::kTextScale;
    int x = layout_.status.x;
    const int y = layout_.status.y + 2 + 2 * WindowLayout::kLineHeight;
    for (int i = 0; i < kToolCount; ++i) {
        const int w = font_.TextWidth(kTools[i].label) * s + 8;
        toolRects_[i] = {x, y - 2, w, WindowLayout::kLineHeight};
        if (i == hoverTool_) {
            c.FillRect(toolRects_[i], kRemoteEdge);
        }
        c.Text(font_, x + 4, y, kTools[i].label, s, kDimText);
        x += w + 8;
    }
}

void Window::DrawPane() {
    WindowCanvas& c = canvas_;
    const WindowLayout& l = layout_;
    constexpr int s = WindowLayout::kTextScale;
    c.FillRect(l.console, kPaneColour);
    // Lines wrap at the width of an average text (the font is proportional); a line of wide
    // letters is cut at the pane's edge.
    const int average =
        (font_.TextWidth("the quick brown fox jumps over a lazy dog 0123") + 1) / 46;
    const int columns = std::max(1, (l.console.w - 8) / std::max(1, average * s));
    c.Clip(l.console);
    std::vector<ConsolePane::Line> rows;
    if (keyMap_) {
        // The remote's buttons show their keys meanwhile; the pane says what else there is, in
        // two columns.
        static const char* const kHelp[][2] = {
            {"F1 or ?", "this key map (any key closes it)"},
            {"F2", "the console pane shown or hidden"},
            {": and a key", "that key typed on the firmware's console"},
            {"F5", "power cycle (a fresh board; nothing written)"},
            {"F12", "a picture of the glass into the shots folder"},
            {"close", "switch off (settings written); again: at once"},
            {"the mouse", "a click is a press, held down a held button"},
        };
        const int x = l.console.x + 4;
        int y = l.console.y + 4;
        c.Text(font_, x, y, "The remote's buttons show their keys; and:", s, kText);
        for (const auto& row : kHelp) {
            y += WindowLayout::kLineHeight;
            c.Text(font_, x, y, row[0], s, kTip);
            c.Text(font_, x + 110, y, row[1], s, kText);
        }
    } else if (fed_) {
        rows = fed_->pane.Rows(columns, l.consoleLines);
    }
    for (size_t i = 0; i < rows.size() && static_cast<int>(i) < l.consoleLines; ++i) {
        c.Text(font_, l.console.x + 4,
               l.console.y + 4 + static_cast<int>(i) * WindowLayout::kLineHeight, rows[i].text, s,
               rows[i].fault ? kFaultText : kText);
    }
    c.Unclip();
}

void Window::DrawRemote() {
    WindowCanvas& c = canvas_;
    const WindowLayout& l = layout_;
    constexpr int s = WindowLayout::kTextScale;
    c.FillRect(l.remote, kRemoteBody);
    c.Outline(l.remote, kRemoteEdge);
    const board::InfraredRemote* remote = board_ != nullptr ? Remote(*board_) : nullptr;
    const std::string title = "remote: " + (board_ != nullptr ? RemoteName(*board_) : "none");
    c.Text(font_, l.remote.x + WindowLayout::kRemotePadding, l.remote.y + 8, title, s, kDimText);
    for (const ButtonInfo& b : ButtonTable()) {
        const Rect r = l.buttons[b.button];
        uint32_t fill = b.button == board::RemoteButton("POWER") ? kButtonPower
                        : Transport(b.button)                    ? kButtonTransport
                                                                 : kButton;
        // A button the remote in hand lacks (a remote of a lircd.conf file) is drawn faint.
        const bool there = remote != nullptr && remote->HasButton(b.button);
        if (!there) {
            fill = kRemoteBody;
        } else if (b.button == held_) {
            fill = Lighter(fill, -30);
        } else if (b.button == hover_) {
            fill = Lighter(fill, 28);
        }
        c.FillRect(r, fill);
        c.Outline(r, kButtonEdge);
        // With the key map shown each button shows its keys instead, smaller if need be.
        const std::string label = keyMap_ ? KeysOf(WindowKeyBindings(), b.button) : b.label;
        const int scale = font_.TextWidth(label) * s <= r.w - 4 ? s : 1;
        const int pressed = b.button == held_ ? 1 : 0;
        const int tw = font_.TextWidth(label) * scale;
        c.Text(font_, r.x + (r.w - tw) / 2 + pressed,
               r.y + (r.h - font_.Height() * scale) / 2 + pressed, label, scale,
               !there    ? kDimText
               : keyMap_ ? kTip
                         : kText);
    }
    // The hovered button's name and keys, in a tip over the remote's title (so that it covers
    // no button).
    if (hover_ >= 0) {
        const std::string keys = KeysOf(WindowKeyBindings(), hover_);
        const std::string tip =
            std::string(board::kRemoteButtonNames[hover_]) +
            (remote == nullptr || !remote->HasButton(hover_) ? ": not on this remote"
             : keys.empty()                                  ? ""
                                                             : ": " + keys);
        const Rect box{l.remote.x + 4, l.remote.y + 4,
                       std::min(font_.TextWidth(tip) * s + 8, l.remote.w - 8),
                       WindowLayout::kLineHeight};
        c.FillRect(box, kTip);
        c.Clip(box);
        c.Text(font_, box.x + 4, box.y + 2, tip, s, kTipText);
        c.Unclip();
    }
}

} // namespace sim
