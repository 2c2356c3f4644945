#include "sim/frontend/window/Window.h"

#include "sim/frontend/core/Controller.h"

#include "board/remote/InfraredRemote.h"

#include <SDL.h>
#include <SDL_syswm.h>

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
constexpr uint32_t kGlassOff = 0xFF5A6248; // an unlit glass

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
    Command command;
};
constexpr Tool kTools[] = {
    {"F1 keys", Command::kKeyMap},           {"F2 console", Command::kToggleConsole},
    {": console key", Command::kConsoleKey}, {"F5 power cycle", Command::kPowerCycle},
    {"F12 picture", Command::kPicture},
};
constexpr int kToolCount = static_cast<int>(std::size(kTools));

} // namespace

Window::Window(WindowOptions options) : options_(std::move(options)), console_(options_.console) {}

Window::~Window() {
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    if (sdlStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool Window::Start(Controller& controller, std::string* error) {
    controller_ = &controller;
    console_ = controller.ConsoleShown();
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
    for (const std::string& path : options_.fontPaths) {
        if (font_.Load(path, &fontWhy_)) {
            break;
        }
    }
    // The LCD font's plus is three pixels across, which beside a letter reads as a t ("Vol+" as
    // "Volt"): the labels get a plus as wide as a capital.
    font_.SetGlyph('+', {"..#..", "..#..", "#####", "..#..", "..#..", "....."});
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
        controller.Notice("no label font (" + fontWhy_ + ")");
    }
    // F12 pictures the glass as the window shows it: drawn afresh and read back from the window.
    controller.SetPictureSource([this](GlassImage* image, std::string* why) {
        Draw(kAllParts);
        WindowCanvas screen;
        if (!ReadScreen(&screen, why)) {
            return false;
        }
        const Rect g = layout_.glass;
        image->width = g.w;
        image->height = g.h;
        image->zoom = layout_.zoom;
        image->rgba.assign(static_cast<size_t>(g.w) * g.h * 4, 0);
        uint8_t* to = image->rgba.data();
        for (int y = g.y; y < g.Bottom(); ++y) {
            for (int x = g.x; x < g.Right(); ++x, to += 4) {
                const bool inside = x >= 0 && y >= 0 && x < screen.Width() && y < screen.Height();
                const uint32_t p = inside ? screen.At(x, y) : 0;
                to[0] = static_cast<uint8_t>(p >> 16);
                to[1] = static_cast<uint8_t>(p >> 8);
                to[2] = static_cast<uint8_t>(p);
                to[3] = 0xFF;
            }
        }
        return true;
    });
    return true;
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
    Controller& c = *controller_;
    if (std::string title = "qarvo - the jukebox (remote: " + c.RemoteName() + ")";
        title != title_) {
        title_.swap(title);
        SDL_SetWindowTitle(window_, title_.c_str());
    }
    if (c.ConsoleShown() != console_) {
        console_ = c.ConsoleShown();
        LayOut();
    }
    if (c.KeyMapShown() != keyMap_) {
        // The key map shows in the console pane, which comes back for it if it was hidden.
        keyMap_ = c.KeyMapShown();
        if (keyMap_ && !console_) {
            c.Do(Command::kToggleConsole);
            console_ = true;
            LayOut();
        }
        dirty_ |= kRemote | kPane;
    }
    // The firmware sends its whole screen on every pass: a moved change count is looked at,
    // and only a glass that looks different is drawn again.
    const board::LcdModule* lcd = c.Lcd();
    const uint64_t changes = lcd != nullptr ? lcd->Changes() : 0;
    if (changes != glassChanges_ || (lcd == nullptr) != glassShown_.empty()) {
        glassChanges_ = changes;
        std::string shown;
        if (lcd != nullptr) {
            shown = LcdText(*lcd) + std::to_string(lcd->Backlight());
        }
        if (shown != glassShown_ || shown.empty()) {
            glassShown_.swap(shown);
            dirty_ |= kGlass;
        }
    }
    if (c.Revision() != revision_) {
        revision_ = c.Revision();
        dirty_ |= kStatus | kPane | kRemote;
    }
    for (int i = 0; i < 2; ++i) {
        std::string s = StatusLine(i);
        if (s != status_[i]) {
            status_[i].swap(s);
            dirty_ |= kStatus;
        }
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
    const Controller& c = *controller_;
    bool pending = !hidden_ && (dirty_ != 0 || c.Revision() != revision_);
    if (const board::LcdModule* lcd = c.Lcd()) {
        pending = pending || lcd->Changes() != glassChanges_;
    }
    if (c.Board() != nullptr) {
        // The clock on the status line moves every virtual second.
        const board::Time intoSecond = c.Board()->Now() % board::kSecond;
        next = std::min(next, now + std::chrono::nanoseconds(board::kSecond - intoSecond));
    }
    if (pending) {
        next = std::min(next, std::max(now, lastDraw_ + kRedrawEvery));
    }
    return next;
}

void Window::Handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            controller_->Close();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // Smaller than every button whole (a window manager that ignores the minimum, or
            // none): the window takes its minimum again.
            const WindowSize least = WindowSizeFor(1, false);
            if (e.window.data1 < least.width || e.window.data2 < least.height) {
                SDL_SetWindowSize(window_, std::max(e.window.data1, least.width),
                                  std::max(e.window.data2, least.height));
            }
            LayOut();
            break;
        }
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
            dirty_ |= kRemote | kStatus;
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
        if (e.button.button == SDL_BUTTON_LEFT && controller_->Held() >= 0) {
            controller_->Release();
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
        case SDLK_F2:
            named = NamedKey::kF2;
            break;
        case SDLK_F5:
            named = NamedKey::kF5;
            break;
        case SDLK_F12:
            named = NamedKey::kF12;
            break;
        default:
            // Keys with a character come as text input; the other function keys here.
            if ((k & SDLK_SCANCODE_MASK) != 0) {
                named = NamedKey::kOther;
            }
            break;
        }
        if (controller_->KeyMapShown()) {
            // The key map closes with any key, which does nothing else (nor its text).
            controller_->OnKey(Key::Named(NamedKey::kOther));
            swallowText_ = true;
            break;
        }
        if (named != NamedKey::kNone) {
            controller_->OnKey(Key::Named(named), SDL_GetKeyName(k));
            swallowText_ = true;
        }
        break;
    }
    case SDL_TEXTINPUT:
        if (!swallowText_) {
            for (char32_t c : DecodeUtf8(e.text.text)) {
                controller_->OnKey(Key::Char(c));
            }
        }
        break;
    default:
        break;
    }
}

void Window::OnClick(int x, int y) {
    if (controller_->KeyMapShown()) {
        controller_->OnKey(Key::Named(NamedKey::kOther)); // closes it
    }
    const int b = layout_.ButtonAt(x, y);
    if (b >= 0) {
        controller_->HoldDown(b);
        dirty_ |= kRemote | kStatus;
        return;
    }
    for (int i = 0; i < kToolCount; ++i) {
        if (toolRects_[i].Contains(x, y)) {
            controller_->Do(kTools[i].command);
        }
    }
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
    const Controller& c = *controller_;
    const Controller::StatusInfo st = c.StatusParts();
    if (line == 0) {
        std::string s = st.time;
        for (const std::string* part : {&st.backlight, &st.playing}) {
            if (!part->empty()) {
                s += "   " + *part;
            }
        }
        return s;
    }
    // The hovered button's name and keys, where it covers nothing.
    if (hover_ >= 0) {
        const std::string keys = KeysOf(KeyMap(), hover_);
        return std::string(board::kRemoteButtonNames[hover_]) + (!c.HasButton(hover_)
                                                                     ? ": not on this remote"
                                                                 : keys.empty() ? ""
                                                                                : ": " + keys);
    }
    // The newest notice where the pane that lists them all is hidden.
    const std::vector<std::string> notices = c.Notices();
    if (!console_ && !notices.empty()) {
        return notices.back() +
               (notices.size() > 1 ? " (+" + std::to_string(notices.size() - 1) + ")" : "");
    }
    return !st.held.empty() ? st.held : st.sound;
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
    if ((parts & kGlass) != 0) {
        if (const board::LcdModule* lcd = controller_->Lcd()) {
            RenderGlass(*lcd, l.zoom, &glass_);
            c.Blit(glass_, l.glass.x, l.glass.y);
        } else {
            c.FillRect(l.glass, kGlassOff); // the device off: an unlit, empty glass
        }
        shown(l.glass);
    }
    if ((parts & kStatus) != 0) {
        constexpr int s = WindowLayout::kTextScale;
        c.FillRect(l.status, kBackground);
        c.Clip(l.status);
        for (int i = 0; i < 2; ++i) {
            status_[i] = StatusLine(i);
            const bool notice =
                i == 1 && (hover_ >= 0 || (!console_ && !controller_->Notices().empty()));
            c.Text(font_, l.status.x, l.status.y + 2 + i * WindowLayout::kLineHeight, status_[i], s,
                   notice ? kTip : kText);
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
    // The live notices at the pane's foot, every one of them; the console or the key map above.
    std::vector<std::string> notices;
    for (const std::string& n : controller_->Notices()) {
        for (std::string& line : WrapWords(n, columns)) {
            notices.push_back(std::move(line));
        }
    }
    const int noticeLines = std::min(static_cast<int>(notices.size()), l.consoleLines);
    const int lines = l.consoleLines - noticeLines;
    for (int i = 0; i < noticeLines; ++i) {
        c.Text(font_, l.console.x + 4, l.console.y + 4 + (lines + i) * WindowLayout::kLineHeight,
               notices[notices.size() - static_cast<size_t>(noticeLines - i)], s, kTip);
    }
    std::vector<ConsolePane::Line> rows;
    if (keyMap_) {
        // The remote's buttons show their keys meanwhile; the pane lists them and the program's.
        for (std::string& text : controller_->KeyMapLines(columns)) {
            rows.push_back({std::move(text), false});
        }
    } else {
        rows = controller_->ConsoleRows(columns, lines);
    }
    for (size_t i = 0; i < rows.size() && static_cast<int>(i) < lines; ++i) {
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
    const Controller& ctl = *controller_;
    const int held = ctl.Held();
    const std::string title = "remote: " + ctl.RemoteName();
    c.Text(font_, l.remote.x + WindowLayout::kRemotePadding, l.remote.y + 8, title, s, kDimText);
    for (const ButtonInfo& b : ButtonTable()) {
        const Rect r = l.buttons[b.button];
        uint32_t fill = b.button == board::RemoteButton("POWER") ? kButtonPower
                        : Transport(b.button)                    ? kButtonTransport
                                                                 : kButton;
        // A button the remote in hand lacks (a remote of a lircd.conf file) is drawn faint.
        const bool there = ctl.HasButton(b.button);
        if (!there) {
            fill = kRemoteBody;
        } else if (b.button == held) {
            fill = Lighter(fill, -30);
        } else if (b.button == hover_) {
            fill = Lighter(fill, 28);
        }
        c.FillRect(r, fill);
        c.Outline(r, kButtonEdge);
        // With the key map shown each button shows its keys instead, smaller if need be.
        const std::string label = keyMap_ ? KeysOf(KeyMap(), b.button) : b.label;
        const int scale = font_.TextWidth(label) * s <= r.w - 4 ? s : 1;
        const int pressed = b.button == held ? 1 : 0;
        const int tw = font_.TextWidth(label) * scale;
        c.Text(font_, r.x + (r.w - tw) / 2 + pressed,
               r.y + (r.h - font_.Height() * scale) / 2 + pressed, label, scale,
               !there    ? kDimText
               : keyMap_ ? kTip
                         : kText);
    }
}

} // namespace sim
