/*
 * Assigns the buttons of a definition to the board's functions, as indices into the definition's
 * button list. BindLircKeys clears the map, fills it from the default names in function order,
 * then applies the choices in the order given, each able to displace a default but not an earlier
 * choice. UnboundFunctions then reads the map and names what is still at -1. The indices hold only
 * as long as the definition's button list stays unchanged.
 */
#include "LircKeyMap.h"

namespace board {

// The position in the table is the function's index, so rows must keep the order of
// kRemoteButtonNames. Row order also settles shared names: if a remote has KEY_PLAYPAUSE but
// neither KEY_PLAY nor KEY_PAUSE, PLAY gets it and PAUSE stays unbound.
const std::array<std::vector<const char*>, kRemoteButtons> kLircDefaultKeys = {{
    {"KEY_PLAY", "KEY_PLAYPAUSE"},                // PLAY
    {"KEY_STOP", "KEY_STOPCD"},                   // STOP
    {"KEY_PAUSE", "KEY_PLAYPAUSE"},               // PAUSE
    {"KEY_PREVIOUS", "KEY_PREVIOUSSONG"},         // PREV
    {"KEY_NEXT", "KEY_NEXTSONG"},                 // NEXT
    {"KEY_REWIND"},                               // FAST_REWIND
    {"KEY_FASTFORWARD", "KEY_FORWARD"},           // FAST_FORWARD
    {"KEY_0", "KEY_NUMERIC_0"},                   // 0 .. 9
    {"KEY_1", "KEY_NUMERIC_1"},                   //
    {"KEY_2", "KEY_NUMERIC_2"},                   //
    {"KEY_3", "KEY_NUMERIC_3"},                   //
    {"KEY_4", "KEY_NUMERIC_4"},                   //
    {"KEY_5", "KEY_NUMERIC_5"},                   //
    {"KEY_6", "KEY_NUMERIC_6"},                   //
    {"KEY_7", "KEY_NUMERIC_7"},                   //
    {"KEY_8", "KEY_NUMERIC_8"},                   //
    {"KEY_9", "KEY_NUMERIC_9"},                   //
    {"KEY_VOLUMEUP"},                             // VOL_UP
    {"KEY_VOLUMEDOWN"},                           // VOL_DOWN
    {"KEY_MEDIA_REPEAT"},                         // REPEAT
    {"KEY_BRIGHTNESS_CYCLE", "KEY_BRIGHTNESSUP"}, // DIMMER
    {"KEY_UP", "KEY_CHANNELUP"},                  // PITCH_UP
    {"KEY_DOWN", "KEY_CHANNELDOWN"},              // PITCH_DOWN
    {"KEY_LEFT"},                                 // BAL_LEFT
    {"KEY_RIGHT"},                                // BAL_RIGHT
    {"KEY_MUTE"},                                 // MUTE
    {"KEY_BASSBOOST"},                            // BASS_BOOST
    {"KEY_POWER", "KEY_POWER2"},                  // POWER
}};

namespace {

int ButtonIndex(const LircDefinition& definition, std::string_view name) {
    const LircButton* b = definition.Find(name);
    // The subtraction needs Find to return a pointer into this definition's own button list.
    return b == nullptr ? -1 : static_cast<int>(b - definition.buttons.data());
}

} // namespace

bool BindLircKeys(const LircDefinition& definition, const std::vector<std::string>& choices,
                  LircKeyMap* map, std::string* error) {
    // Must come before the defaults, because taken searches the whole map, rows not yet filled
    // included.
    map->fill(-1);
    auto taken = [&](int button) {
        for (int b : *map) {
            if (b == button) {
                return true;
            }
        }
        return false;
    };
    for (int f = 0; f < kRemoteButtons; ++f) {
        for (const char* name : kLircDefaultKeys[f]) {
            const int b = ButtonIndex(definition, name);
            // A name whose button is already taken does not end the search; the next name of the
            // row is tried.
            if (b >= 0 && !taken(b)) {
                (*map)[f] = b;
                break;
            }
        }
    }
    std::array<bool, kRemoteButtons> chosen{};
    for (const std::string& choice : choices) {
        const size_t eq = choice.find('=');
        // The split is at the first equals sign, so a button name may itself contain one.
        const int f = eq == std::string::npos ? -1 : RemoteButton(choice.substr(0, eq));
        if (f < 0) {
            *error = "'" + choice + "' is no FUNCTION=BUTTON (the functions: PLAY, STOP, ..., " +
                     "0 to 9, ..., POWER)";
            return false;
        }
        const std::string button = choice.substr(eq + 1);
        // Marked even when the choice only unbinds: that entry is -1 and so can never clash with a
        // later choice.
        chosen[f] = true;
        if (button.empty()) {
            (*map)[f] = -1;
            continue;
        }
        const int b = ButtonIndex(definition, button);
        if (b < 0) {
            *error = "the remote " + definition.name + " has no button " + button;
            return false;
        }
        // A default that had the button gives it up to the choice; another choice does not.
        for (int other = 0; other < kRemoteButtons; ++other) {
            // With STOP=KEY_PLAY, PLAY loses its default and goes to -1; it does not fall back to
            // its second name. Choosing the same function twice is no clash, and the later choice
            // stands. On a refusal the map keeps the bindings made so far.
            if ((*map)[other] == b && other != f) {
                if (chosen[other]) {
                    *error = std::string(kRemoteButtonNames[other]) + " and " +
                             kRemoteButtonNames[f] + " are both bound to " + button;
                    return false;
                }
                (*map)[other] = -1;
            }
        }
        (*map)[f] = b;
    }
    return true;
}

std::vector<std::string> UnboundFunctions(const LircKeyMap& map) {
    std::vector<std::string> out;
    for (int f = 0; f < kRemoteButtons; ++f) {
        if (map[f] < 0) {
            out.emplace_back(kRemoteButtonNames[f]);
        }
    }
    return out;
}

} // namespace board
