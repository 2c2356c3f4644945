// A remote as data: what it is called, how it sends (a maker of its encoder, so that each remote
// on a board keeps its own toggle state) and what each of the jukebox's 28 buttons sends.
//
// The buttons are named as the settings keys and numbered in key-code order (button b is the
// key code b + 1 once learnt). A remote need not have all of them: a button without a code
// cannot be pressed. The built-in remotes are rows of a table (BuiltInRemotes.h), made into
// lircd.conf definitions; a remote read from a file is one more definition of the same kind.
#pragma once

#include "IrEncoder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace board {

inline constexpr int kRemoteButtons = 28;
// The buttons, in key-code order.
inline constexpr std::array<const char*, kRemoteButtons> kRemoteButtonNames = {
    "PLAY",     "STOP",       "PAUSE",    "PREV",      "NEXT",     "FAST_REWIND", "FAST_FORWARD",
    "0",        "1",          "2",        "3",         "4",        "5",           "6",
    "7",        "8",          "9",        "VOL_UP",    "VOL_DOWN", "REPEAT",      "DIMMER",
    "PITCH_UP", "PITCH_DOWN", "BAL_LEFT", "BAL_RIGHT", "MUTE",     "BASS_BOOST",  "POWER"};
// The button of that name (exactly as written), or -1.
int RemoteButton(std::string_view name);

struct RemoteDefinition {
    // How the user names it (`--remote NAME`) and one line saying what it is.
    std::string name;
    std::string description;
    // Makes the remote's encoder; called once per remote put on a board.
    std::function<std::unique_ptr<IrEncoder>()> makeEncoder;
    // What each button sends (by button number), or nothing for a button the remote lacks.
    std::array<std::optional<uint64_t>, kRemoteButtons> codes{};
};

} // namespace board
