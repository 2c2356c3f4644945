/*
 * Holds the table that ties keys to the remote's buttons and answers questions about it: which row
 * a key has, which keys a button has, how a key is written, and what character it sends to the
 * console. KeyMap builds the table once; the lookups take any bindings, so they work on other
 * tables too. KeyMapLines builds on KeysOf, and KeysOf on KeyLabel, to print the whole map in
 * columns.
 */
#include "sim/frontend/core/RemoteKeys.h"

#include "board/remote/InfraredRemote.h"

#include <algorithm>
#include <functional>

namespace sim {

namespace {

int Button(const char* name) {
    return board::RemoteButton(name);
}

// For plain ASCII characters: a negative char would widen to a code point that no typed key
// matches.
KeyBinding C(char c, const char* button) {
    return {Key::Char(static_cast<char32_t>(c)), Button(button)};
}

KeyBinding N(NamedKey k, const char* button) {
    return {Key::Named(k), Button(button)};
}

} // namespace

// Named keys return from the switch; a character falls through to be written as itself, as
// "Space", in caret form for a control character, or in UTF-8.
std::string KeyLabel(Key key) {
    switch (key.name) {
    case NamedKey::kNone:
        break;
    case NamedKey::kLeft:
        return "Left";
    case NamedKey::kRight:
        return "Right";
    case NamedKey::kUp:
        return "Up";
    case NamedKey::kDown:
        return "Down";
    case NamedKey::kEnter:
        return "Enter";
    case NamedKey::kBackspace:
        return "Backspace";
    case NamedKey::kEscape:
        return "Escape";
    case NamedKey::kTab:
        return "Tab";
    case NamedKey::kF1:
        return "F1";
    case NamedKey::kF2:
        return "F2";
    case NamedKey::kF5:
        return "F5";
    case NamedKey::kF12:
        return "F12";
    case NamedKey::kOther:
        return "that key";
    }
    if (key.ch == U' ') {
        return "Space";
    }
    if (key.ch >= 0x20 && key.ch < 0x7F) {
        return std::string(1, static_cast<char>(key.ch));
    }
    // Beyond ASCII, in UTF-8.
    std::string out;
    const char32_t c = key.ch;
    if (c < 0x80) {
        // Code 1 becomes "^A" and 0x7F becomes "^?": adding 0x40 and keeping 7 bits covers both
        // ends.
        out = "^" + std::string(1, static_cast<char>((c + 0x40) & 0x7F));
    } else if (c < 0x800) {
        // Two bytes: U+00E9 gives C3 A9. The first carries the upper bits, the second the lower
        // six.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes: U+20AC gives E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Built at the first call and kept for the program's life, so references and rows found in it stay
// valid. Row order matters: it sets the order of keys in a label, such as "p/Enter" for PLAY.
const KeyBindings& KeyMap() {
    static const KeyBindings table = {
        C('p', "PLAY"),
        N(NamedKey::kEnter, "PLAY"),
        C('s', "STOP"),
        N(NamedKey::kBackspace, "STOP"),
        C(' ', "PAUSE"),
        N(NamedKey::kLeft, "PREV"),
        N(NamedKey::kRight, "NEXT"),
        C('[', "FAST_REWIND"),
        C(']', "FAST_FORWARD"),
        C('0', "0"),
        C('1', "1"),
        C('2', "2"),
        C('3', "3"),
        C('4', "4"),
        C('5', "5"),
        C('6', "6"),
        C('7', "7"),
        C('8', "8"),
        C('9', "9"),
        C('+', "VOL_UP"),
        N(NamedKey::kUp, "VOL_UP"),
        C('-', "VOL_DOWN"),
        N(NamedKey::kDown, "VOL_DOWN"),
        C('r', "REPEAT"),
        C('*', "DIMMER"),
        C('>', "PITCH_UP"),
        C('<', "PITCH_DOWN"),
        C('(', "BAL_LEFT"),
        C(')', "BAL_RIGHT"),
        C('m', "MUTE"),
        C('b', "BASS_BOOST"),
        C('o', "POWER"),
    };
    return table;
}

// The pointer is into the caller's bindings and lasts as long as they are left unchanged. Key
// equality compares both the character and the name.
const KeyBinding* FindBinding(const KeyBindings& bindings, Key key) {
    for (const KeyBinding& b : bindings) {
        if (b.key == key) {
            return &b;
        }
    }
    return nullptr;
}

std::string KeysOf(const KeyBindings& bindings, int button) {
    std::string keys;
    for (const KeyBinding& b : bindings) {
        if (b.button == button) {
            keys += (keys.empty() ? "" : "/") + KeyLabel(b.key);
        }
    }
    return keys;
}

std::vector<std::string> KeyMapLines(const KeyBindings& bindings, int width,
                                     const std::function<bool(int)>& shown) {
    std::vector<std::string> entries;
    for (int b = 0; b < board::kRemoteButtons; ++b) {
        if (shown && !shown(b)) {
            continue;
        }
        // A button without keys keeps its entry, with nothing before the space.
        entries.push_back(KeysOf(bindings, b) + " " + board::kRemoteButtonNames[b]);
    }
    size_t cell = 0;
    for (const std::string& e : entries) {
        // One width for every column: the longest entry plus two spaces between columns. Sizes are
        // in bytes, which equal columns as long as the labels are ASCII.
        cell = std::max(cell, e.size() + 2);
    }
    // With a longest entry of 16 the cell is 18, so a width of 40 holds two per line. At least one
    // goes on a line even when it is too wide; the cut below then shortens it.
    const size_t perLine = std::max<size_t>(1, static_cast<size_t>(std::max(width, 1)) / cell);
    std::vector<std::string> lines;
    for (size_t i = 0; i < entries.size(); i += perLine) {
        std::string line;
        for (size_t j = i; j < std::min(entries.size(), i + perLine); ++j) {
            std::string e = entries[j];
            // The last entry on a line is not padded, so lines carry no trailing blanks from the
            // columns.
            if (j + 1 < std::min(entries.size(), i + perLine)) {
                e.resize(cell, ' ');
            }
            line += e;
        }
        lines.push_back(line.substr(0, static_cast<size_t>(std::max(width, 0))));
    }
    return lines;
}

// A typed character passes unchanged, even beyond Latin-1; Session::TypeKey turns away those above
// 0xFF.
char32_t ConsoleChar(Key key) {
    switch (key.name) {
    case NamedKey::kNone:
        return key.ch;
    case NamedKey::kEnter:
        return '\r';
    case NamedKey::kEscape:
        return 27;
    case NamedKey::kBackspace:
        return 8;
    case NamedKey::kTab:
        return '\t';
    default:
        return 0;
    }
}

} // namespace sim
