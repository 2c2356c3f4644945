// A remote of a lircd.conf definition as the remote in the user's hand: the definition, which
// of its buttons performs each of the jukebox's 28 functions, what a user should know of it
// before pressing anything, and the board's remote of it (a RemoteDefinition whose encoder
// renders the definition's frames, LircEncoder, and whose button codes are the bound buttons).
#pragma once

#include "../RemoteDefinition.h"
#include "LircConf.h"
#include "LircKeyMap.h"

#include <string>
#include <vector>

namespace board {

struct LircRemoteSpec {
    LircDefinition definition;
    LircKeyMap keys{};
};

// Loads the first remote of a file and binds the functions (choices as BindLircKeys takes
// them); false with the reason in *error (the file named). A file of several remotes gives the
// first; *notes says so.
bool LoadLircRemote(const std::string& path, const std::vector<std::string>& choices,
                    LircRemoteSpec* out, std::vector<std::string>* notes, std::string* error);

// What a user should know at start, one line each: the protocol the jukebox decodes the
// remote's frames as (or that it is none of the three, so nothing will be learnt), the bound
// buttons whose frames it cannot decode, and the functions without a button.
std::vector<std::string> LircRemoteNotes(const LircRemoteSpec& remote);

// The remote as the board holds one: each remote put on a board keeps its own toggle state; a
// press sends the frame and the definition's min_repeat repeats, a hold the repeats while held.
RemoteDefinition LircRemoteDefinition(const LircRemoteSpec& remote);

} // namespace board
