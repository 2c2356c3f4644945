/*
 * Paints the simulator's front end into an ARGB canvas part by part and turns pointer input into
 * controller calls. Resize computes the layout, Look gathers what has changed into the dirty_
 * bits, and Draw paints those parts, clears the bits and returns the rectangles for the shell to
 * copy to its screen. Look finds changes by comparing the controller and the LCD with the
 * revision, change count and texts remembered here. The tool line's hit areas come from the latest
 * drawing of the status part, and the pointer methods test against them.
 */
#include "sim/frontend/core/PixelView.h"

#include "sim/frontend/core/Controller.h"

#include "board/remote/InfraredRemote.h"

#include <algorithm>

namespace sim {

namespace {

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

// Adds by to each colour channel and makes the result opaque; a negative by darkens. kButton
// 0xFF4A5056 with 28 gives 0xFF666C72, with -30 it gives 0xFF2C3238. The clamp keeps a channel
// within its own 8 bits, since a sum below 0 or above 255 would spill into its neighbours.
uint32_t Lighter(uint32_t argb, int by) {
    auto c = [&](int shift) {
        const int v = std::clamp(static_cast<int>((argb >> shift) & 0xFF) + by, 0, 255);
        return static_cast<uint32_t>(v) << shift;
    };
    return 0xFF000000u | c(16) | c(8) | c(0);
}

// Looks the names up as button numbers at each call, so the colouring does not depend on how the
// buttons are numbered.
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

// The tool line's commands.
struct Tool {
    const char* label;
    Command command;
};
// The order here is the order on screen, and the index is shared with toolRects_ and hoverTool_.
// toolRects_ has room for five, so a sixth tool needs a larger array in the header too.
constexpr Tool kTools[] = {
    {"F1 keys", Command::kKeyMap},           {"F2 console", Command::kToggleConsole},
    {": console key", Command::kConsoleKey}, {"F5 power cycle", Command::kPowerCycle},
    {"F12 picture", Command::kPicture},
};
constexpr int kToolCount = static_cast<int>(std::size(kTools));

} // namespace

PixelView::PixelView(Controller& controller) : controller_(controller) {}

// Tries the paths in order and stops at the first success, so later paths are fallbacks.
bool PixelView::LoadFont(const std::vector<std::string>& paths, std::string* why) {
    for (const std::string& path : paths) {
        if (font_.Load(path, why)) {
            // The LCD font's plus is three pixels across, which beside a letter reads as a t
            // ("Vol+" as "Volt"): the labels get a plus as wide as a capital.
            font_.SetGlyph('+', {"..#..", "..#..", "#####", "..#..", "..#..", "....."});
            return true;
        }
    }
    return false;
}

void PixelView::Resize(int width, int height) {
    console_ = controller_.ConsoleShown();
    layout_ = LayOutWindow(width, height, console_);
    // A console shown or hidden comes through here at an unchanged size, and the canvas is then
    // kept as it is.
    if (canvas_.Width() != width || canvas_.Height() != height) {
        canvas_.Resize(width, height);
    }
    dirty_ = kAllParts;
}

// Collects changes without clearing them: the bits stay set over repeated calls until Draw takes
// them. The key map is dealt with first because it may bring the console back, which changes the
// layout.
unsigned PixelView::Look() {
    Controller& c = controller_;
    if (c.KeyMapShown() && !c.ConsoleShown()) {
        // The key map shows in the console pane, which comes back for it if it was hidden.
        c.Do(Command::kToggleConsole);
    }
    // The pane's presence changes the layout, so everything is laid out again at the same size;
    // Resize also updates console_ and marks all parts.
    if (c.ConsoleShown() != console_) {
        Resize(layout_.width, layout_.height);
    }
    if (c.KeyMapShown() != keyMap_) {
        keyMap_ = c.KeyMapShown();
        dirty_ |= kRemote | kPane;
    }
    // The firmware sends its whole screen on every pass: a moved change count is looked at,
    // and only a glass that looks different is drawn again.
    const board::LcdModule* lcd = c.Lcd();
    const uint64_t changes = lcd != nullptr ? lcd->Changes() : 0;
    // The second test catches the LCD appearing or going away when the count happens to match: an
    // empty glassShown_ stands for no LCD.
    if (changes != glassChanges_ || (lcd == nullptr) != glassShown_.empty()) {
        glassChanges_ = changes;
        std::string shown;
        if (lcd != nullptr) {
            // The backlight is part of the comparison text, so a change of brightness alone also
            // redraws the glass.
            shown = LcdText(*lcd) + std::to_string(lcd->Backlight());
        }
        // An empty text means there is no LCD; it marks the glass even when the remembered text is
        // empty too, as on a first look with the device off.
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
        // The status text is compared as well as the revision, so a line that changes by itself,
        // such as the time, is still noticed.
        std::string s = StatusLine(i);
        if (s != status_[i]) {
            status_[i].swap(s);
            dirty_ |= kStatus;
        }
    }
    return dirty_;
}

// A cheap test that changes nothing. It may answer yes where Look then finds the same glass,
// because it compares the change count and not the pixels.
bool PixelView::Pending() const {
    const board::LcdModule* lcd = controller_.Lcd();
    return dirty_ != 0 || controller_.Revision() != revision_ ||
           (lcd != nullptr && lcd->Changes() != glassChanges_);
}

void PixelView::PointerAt(int x, int y) {
    const int b = layout_.ButtonAt(x, y);
    int tool = -1;
    for (int i = 0; i < kToolCount; ++i) {
        if (toolRects_[static_cast<size_t>(i)].Contains(x, y)) {
            tool = i;
        }
    }
    // The status part goes with the remote, as its second line names the hovered button.
    if (b != hover_) {
        hover_ = b;
        dirty_ |= kRemote | kStatus;
    }
    if (tool != hoverTool_) {
        hoverTool_ = tool;
        dirty_ |= kStatus;
    }
}

void PixelView::PointerGone() {
    if (hover_ >= 0 || hoverTool_ >= 0) {
        hover_ = hoverTool_ = -1;
        dirty_ |= kRemote | kStatus;
    }
}

// A press that closes the key map is not used up by that: it goes on to the button or tool under
// the pointer.
void PixelView::Press(int x, int y) {
    if (controller_.KeyMapShown()) {
        controller_.OnKey(Key::Named(NamedKey::kOther)); // closes it
    }
    const int b = layout_.ButtonAt(x, y);
    if (b >= 0) {
        // The button stays held until Release, so the shell has to pass on the mouse button's
        // release as well.
        controller_.HoldDown(b);
        dirty_ |= kRemote | kStatus;
        return;
    }
    for (int i = 0; i < kToolCount; ++i) {
        if (toolRects_[static_cast<size_t>(i)].Contains(x, y)) {
            controller_.Do(kTools[i].command);
        }
    }
}

// Takes no position, so a button is let go even if the pointer has moved off it meanwhile.
void PixelView::Release() {
    if (controller_.Held() >= 0) {
        controller_.Release();
        dirty_ |= kRemote | kStatus;
    }
}

std::string PixelView::StatusLine(int line) const {
    const Controller& c = controller_;
    const Controller::StatusInfo st = c.StatusParts();
    if (line == 0) {
        std::string s = st.time;
        for (const std::string* part : {&st.backlight, &st.playing}) {
            // An empty part is left out together with its three spaces.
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
    // The number in brackets counts the other notices: three of them show the last one followed by
    // " (+2)".
    if (!console_ && !notices.empty()) {
        return notices.back() +
               (notices.size() > 1 ? " (+" + std::to_string(notices.size() - 1) + ")" : "");
    }
    return !st.held.empty() ? st.held : st.sound;
}

// Paints the requested parts plus the dirty ones. A full drawing starts with the background and
// bezel, which the single parts do not repaint.
std::vector<Rect> PixelView::Draw(unsigned parts) {
    parts |= dirty_;
    dirty_ = 0;
    // Drops stray bits, so that a caller's ~0u still matches the equality test for a full drawing
    // below.
    if ((parts & kAllParts) == kAllParts) {
        parts = kAllParts;
    }
    WindowCanvas& c = canvas_;
    const WindowLayout& l = layout_;
    std::vector<Rect> rects;
    auto shown = [&](Rect r) {
        // Clipped to the window: a small window cuts the remote or the pane.
        const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        // A rectangle 300 wide at x 500 in a canvas 640 wide comes out 140 wide; one wholly
        // outside is left out of the list.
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
        if (const board::LcdModule* lcd = controller_.Lcd()) {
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
            // Remembers the text as drawn, so the next Look compares with what is on the canvas.
            status_[i] = StatusLine(i);
            // Repeats the ranking in StatusLine to pick the tip colour; a change to the order
            // there must be made here too.
            const bool notice =
                i == 1 && (hover_ >= 0 || (!console_ && !controller_.Notices().empty()));
            c.Text(font_, l.status.x, l.status.y + 2 + i * WindowLayout::kLineHeight, status_[i], s,
                   notice ? kTip : kText);
        }
        DrawTools();
        c.Unclip();
        shown(l.status);
    }
    if ((parts & kPane) != 0) {
        // With the console hidden there is no pane to paint, and the part is passed over.
        if (console_) {
            DrawPane();
            shown(l.console);
        }
    }
    if ((parts & kRemote) != 0) {
        DrawRemote();
        shown(l.remote);
    }
    return rects;
}

// Lays out the tools from left to right on the third status row and records each one's rectangle
// for the pointer methods. Draw calls it with the clip set to the status area.
void PixelView::DrawTools() {
    WindowCanvas& c = canvas_;
    constexpr int s = WindowLayout::kTextScale;
    int x = layout_.status.x;
    const int y = layout_.status.y + 2 + 2 * WindowLayout::kLineHeight;
    for (int i = 0; i < kToolCount; ++i) {
        // Four pixels of margin on either side of the label; a further 8 separate one tool from
        // the next.
        const int w = font_.TextWidth(kTools[i].label) * s + 8;
        toolRects_[i] = {x, y - 2, w, WindowLayout::kLineHeight};
        if (i == hoverTool_) {
            c.FillRect(toolRects_[i], kRemoteEdge);
        }
        c.Text(font_, x + 4, y, kTools[i].label, s, kDimText);
        x += w + 8;
    }
}

void PixelView::DrawPane() {
    WindowCanvas& c = canvas_;
    const WindowLayout& l = layout_;
    constexpr int s = WindowLayout::kTextScale;
    c.FillRect(l.console, kPaneColour);
    // Lines wrap at the width of an average text (the font is proportional); a line of wide
    // letters is cut at the pane's edge.
    const int average =
        (font_.TextWidth("the quick brown fox jumps over a lazy dog 0123") + 1) / 46;
    // Four pixels stay free at each side. With an average of 5, a scale of 2 and a pane 408 wide
    // this is 400 / 10 = 40 columns. The inner max avoids a division by zero when the average
    // comes out as 0.
    const int columns = std::max(1, (l.console.w - 8) / std::max(1, average * s));
    c.Clip(l.console);
    // The live notices at the pane's foot, every one of them; the console or the key map above.
    std::vector<std::string> notices;
    for (const std::string& n : controller_.Notices()) {
        for (std::string& line : WrapWords(n, columns)) {
            notices.push_back(std::move(line));
        }
    }
    // Notices take their lines first and the rows above get the rest. With 7 notice lines and room
    // for 5, all 5 go to notices, and the index below starts at 7 - 5 = 2, so the oldest are cut.
    const int noticeLines = std::min(static_cast<int>(notices.size()), l.consoleLines);
    const int lines = l.consoleLines - noticeLines;
    for (int i = 0; i < noticeLines; ++i) {
        c.Text(font_, l.console.x + 4, l.console.y + 4 + (lines + i) * WindowLayout::kLineHeight,
               notices[notices.size() - static_cast<size_t>(noticeLines - i)], s, kTip);
    }
    std::vector<ConsolePane::Line> rows;
    if (keyMap_) {
        // The remote's buttons show their keys meanwhile; the pane lists them and the program's.
        for (std::string& text : controller_.KeyMapLines(columns)) {
            rows.push_back({std::move(text), false});
        }
    } else {
        rows = controller_.ConsoleRows(columns, lines);
    }
    // The key map may have more lines than are left above the notices; the surplus is not drawn.
    for (size_t i = 0; i < rows.size() && static_cast<int>(i) < lines; ++i) {
        c.Text(font_, l.console.x + 4,
               l.console.y + 4 + static_cast<int>(i) * WindowLayout::kLineHeight, rows[i].text, s,
               rows[i].fault ? kFaultText : kText);
    }
    c.Unclip();
}

void PixelView::DrawRemote() {
    WindowCanvas& c = canvas_;
    const WindowLayout& l = layout_;
    constexpr int s = WindowLayout::kTextScale;
    c.FillRect(l.remote, kRemoteBody);
    c.Outline(l.remote, kRemoteEdge);
    const Controller& ctl = controller_;
    const int held = ctl.Held();
    const std::string title = "remote: " + ctl.RemoteName();
    c.Text(font_, l.remote.x + WindowLayout::kRemotePadding, l.remote.y + 8, title, s, kDimText);
    for (const ButtonInfo& b : ButtonTable()) {
        const Rect r = l.buttons[b.button];
        // The base colour by kind of button; absence, holding and hovering then alter it in that
        // order, so a held button looks pressed even under the pointer.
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
        // A label that does not fit with 2 pixels to spare on each side falls back to scale 1.
        const int scale = font_.TextWidth(label) * s <= r.w - 4 ? s : 1;
        const int pressed = b.button == held ? 1 : 0;
        const int tw = font_.TextWidth(label) * scale;
        // Centred in the button: a label 24 wide in a button 40 wide starts 8 in. A held button's
        // label moves one pixel right and down, to look pushed in.
        c.Text(font_, r.x + (r.w - tw) / 2 + pressed,
               r.y + (r.h - font_.Height() * scale) / 2 + pressed, label, scale,
               !there    ? kDimText
               : keyMap_ ? kTip
                         : kText);
    }
}

} // namespace sim
