#include "sim/frontend/window/Window.h"

#include "sim/frontend/core/Controller.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

using Clock = HostClock::Clock;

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

} // namespace

Window::Window(WindowOptions options) : options_(std::move(options)) {}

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
    view_ = std::make_unique<PixelView>(controller);
    if (controller.ConsoleShown() != options_.console) {
        controller.Do(Command::kToggleConsole);
    }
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
    std::string fontWhy;
    const bool font = view_->LoadFont(options_.fontPaths, &fontWhy);
    const WindowSize size = WindowSizeFor(options_.zoom, options_.console);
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
    if (!font) {
        controller.Notice("no label font (" + fontWhy + ")");
    }
    // F12 pictures the glass as the window shows it: drawn afresh and read back from the window.
    controller.SetPictureSource([this](GlassImage* image, std::string* why) {
        Present(view_->Draw(PixelView::kAllParts));
        WindowCanvas screen;
        if (!ReadScreen(&screen, why)) {
            return false;
        }
        const Rect g = view_->Layout().glass;
        image->width = g.w;
        image->height = g.h;
        image->zoom = view_->Layout().zoom;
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
    view_->Resize(surface != nullptr ? surface->w : 0, surface != nullptr ? surface->h : 0);
}

void Window::Service(TimePoint now) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        Handle(event);
    }
    swallowText_ = false;
    const Controller& c = *controller_;
    if (std::string title = "qarvo - the jukebox (remote: " + c.RemoteName() + ")";
        title != title_) {
        title_.swap(title);
        SDL_SetWindowTitle(window_, title_.c_str());
    }
    const unsigned dirty = view_->Look();
    // A hidden window draws nothing; showing it again draws it whole.
    if (dirty != 0 && !hidden_ && now >= lastDraw_ + kRedrawEvery) {
        lastDraw_ = now;
        Present(view_->Draw());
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
    const bool pending = !hidden_ && view_->Pending();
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
            view_->MarkAll();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_LEAVE:
            view_->PointerGone();
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEMOTION:
        view_->PointerAt(e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            view_->Press(e.button.x, e.button.y);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) {
            view_->Release();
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

// The rectangles drawn, from the view's canvas to the window's surface and the screen.
void Window::Present(const std::vector<Rect>& drawn) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || drawn.empty()) {
        return;
    }
    const WindowCanvas& c = view_->Canvas();
    if (surface->w != c.Width() || surface->h != c.Height()) {
        LayOut(); // resized since the last event: drawn whole at the next service
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    std::vector<SDL_Rect> rects;
    const int bytes = surface->format->BytesPerPixel;
    for (const Rect& r : drawn) {
        const uint32_t* from = c.Pixels() + static_cast<size_t>(r.y) * c.Width() + r.x;
        auto* to = static_cast<uint8_t*>(surface->pixels) +
                   static_cast<size_t>(r.y) * surface->pitch + static_cast<size_t>(r.x) * bytes;
        SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, c.Width() * 4,
                          surface->format->format, to, surface->pitch);
        rects.push_back({r.x, r.y, r.w, r.h});
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

} // namespace sim
