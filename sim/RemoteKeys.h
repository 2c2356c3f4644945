// The remote control on the terminal's keyboard: which key presses which button of the virtual
// remote (the one table of it), and the key map the terminal shows.
//
// A key found here is sent through the infrared receiver as a press of that button, like a real
// one; every other key stays a console key. The letters q (switch off) and d (the console's
// dimmer key at the start screen), Enter and Escape stay the console's, and ? shows this map.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct RemoteKey {
    int key;           // as curses reports it: a character, or a KEY_ code when function is set
    bool function;     // a function key (arrows), not a character
    const char* label; // how the key map shows it
    int button;        // the remote's button (board::kRemoteButtonNames)
};

// The table, every button at least once.
const std::vector<RemoteKey>& RemoteKeys();
// The entry of a key (a character, or a function key's KEY_ code), or null.
const RemoteKey* FindRemoteKey(int key, bool function = false);
// The key map as lines of at most width columns: "label BUTTON" entries in columns, each button
// once with all its keys ("+/Up VOL_UP").
std::vector<std::string> RemoteKeyMap(int width);

} // namespace sim
