// The remote control on a keyboard: which key presses which button of the virtual remote, in
// keys that no toolkit owns, so that every front end maps its own key events onto them and
// shares the table.
//
// A front end turns its events into a Key (a character typed, or one of the named keys) and
// looks it up in KeyMap(), the table every front end shares (a row found first wins). A key found
// there is a press of that button through the infrared receiver, like a real one. Keys that are
// in no table are no console keys either: a console key is typed on purpose (the session's
// TypeKey), since almost any console key switches the jukebox off. q (quit), ? (the key map)
// and : (type one console key) are left free for the program's own commands.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sim {

// The keys without a character of their own that a front end may report.
enum class NamedKey {
    kNone, // a character (Key::ch)
    kLeft,
    kRight,
    kUp,
    kDown,
    kEnter,
    kBackspace,
    kEscape,
    kTab,
    kF1,
    kF2,
    kF5,
    kF12,
    kOther, // any other function key
};

struct Key {
    char32_t ch = 0; // the character typed (a Unicode code point) when name is kNone
    NamedKey name = NamedKey::kNone;

    static constexpr Key Char(char32_t c) { return Key{c, NamedKey::kNone}; }
    static constexpr Key Named(NamedKey n) { return Key{0, n}; }
    bool operator==(const Key&) const = default;
};

// How a key map shows a key: the character itself, or "Space", "Left", "Enter", ...
std::string KeyLabel(Key key);
// The character a key types on the console (Enter is CR, Escape 27, Backspace 8, Tab 9), or 0
// for a key that types none (the arrows, the function keys).
char32_t ConsoleChar(Key key);

struct KeyBinding {
    Key key;
    int button; // the remote's button (board::kRemoteButtonNames)
};
using KeyBindings = std::vector<KeyBinding>;

// The one key map of every front end, every button at least once: keys that read as the
// buttons' symbols (arrows step and turn the volume, brackets wind, angle brackets pitch,
// parentheses balance), Enter plays and Backspace stops.
const KeyBindings& KeyMap();
// The first row of that key, or null.
const KeyBinding* FindBinding(const KeyBindings& bindings, Key key);
// The keys of one button, as a key map shows them: "+/Up" (empty: none).
std::string KeysOf(const KeyBindings& bindings, int button);
// The key map as lines of at most width columns: "keys BUTTON" entries in columns, each button
// once with all its keys ("+/Up VOL_UP"); only the buttons `shown` accepts, when given.
std::vector<std::string> KeyMapLines(const KeyBindings& bindings, int width,
                                     const std::function<bool(int)>& shown = {});

} // namespace sim
