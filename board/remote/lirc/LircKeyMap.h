// Which button of a lircd.conf remote performs each of the jukebox's 28 functions: LIRC's
// standard key names (those of the Linux input layer, KEY_PLAY, KEY_0, KEY_VOLUMEUP, ...) by a
// small default table, and the user's own choices over it.
//
// Each function takes the first of its default names that the remote has and no earlier
// function took (so PLAY and PAUSE do not share a KEY_PLAYPAUSE). A choice FUNCTION=BUTTON
// binds a function to any button of the definition by its name, as written there, and
// FUNCTION= leaves the function without a button; a chosen button that a default had is taken
// from it. A function without a button cannot be pressed; two choices of one button are
// refused (the learning dialog would wait forever for the second function).
// Left out: lircrc files (LIRC's own mapping of buttons to programs' commands) and any name
// outside the table and the choices: a remote whose buttons bear names of its maker's own gets
// its functions only by choice.
#pragma once

#include "../InfraredRemote.h"
#include "LircConf.h"

#include <array>
#include <string>
#include <vector>

namespace board {

// The default names of each function (key-code order), the preferred first.
extern const std::array<std::vector<const char*>, kRemoteButtons> kLircDefaultKeys;

// The definition's button (an index into its buttons) for each function, or -1 for none.
using LircKeyMap = std::array<int, kRemoteButtons>;

// Binds the 28 functions: defaults first, then each choice (FUNCTION=BUTTON, FUNCTION=) in
// turn. False with the reason (the choice named) in *error.
bool BindLircKeys(const LircDefinition& definition, const std::vector<std::string>& choices,
                  LircKeyMap* map, std::string* error);

// The functions without a button, by name, in key-code order.
std::vector<std::string> UnboundFunctions(const LircKeyMap& map);

} // namespace board
