// qarvo's own remotes: one of each protocol the jukebox decodes, each a row of address and the
// 28 buttons' commands. The commands follow the usual layouts of such remotes where they have
// the function; all differ within a remote. A new built-in remote is one more row.
#pragma once

#include "RemoteDefinition.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace board {

struct BuiltInRemote {
    const char* name;        // on the command line
    const char* description; // what it sends
    std::unique_ptr<IrEncoder> (*makeEncoder)(uint8_t address);
    uint8_t address; // RC-5: the 5-bit system; NEC and the 4.5 ms header protocol: 8 bits
    std::array<uint8_t, kRemoteButtons> commands;
};

std::span<const BuiltInRemote> BuiltInRemotes();
// The row of that name, or nullptr.
const BuiltInRemote* FindBuiltInRemote(std::string_view name);
// The remote a board has unless told otherwise: the one the demo disk's codes were learnt with.
inline constexpr const char* kDefaultRemote = "nec";

RemoteDefinition Definition(const BuiltInRemote& remote);
// The built-in remote of that name (which must exist).
RemoteDefinition BuiltInDefinition(std::string_view name);

} // namespace board
