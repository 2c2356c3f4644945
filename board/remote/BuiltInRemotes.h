// qarvo's own remotes: one of each protocol the jukebox decodes, each a row of its protocol,
// address and the 28 buttons' commands. The commands follow the usual layouts of such remotes
// where they have the function; all differ within a remote. A new built-in remote is one more
// row. A row is made into a lircd.conf definition (BuiltInLirc) and sent by the LIRC encoder, as
// a remote of a file is:
// - RC-5: 14 bits bi-phase, 889 us half bits, MSB first: start bit 1, field bit 1 (commands below
//   64), toggle, 5 address bits, 6 command bits; a logical 1 is space then mark. The toggle
//   changes at each new press (the first press sends 1) and stays while a button is held; a held
//   button repeats its whole frame every 113.778 ms, start to start.
// - NEC: a 9 ms mark and a 4.5 ms space, 32 pulse-distance bits least significant first
//   (address, its complement, command, its complement: a 560 us mark and a 560 us space for 0
//   or 1690 us for 1), a 560 us stop mark; while held, the repeat code (9 ms mark, 2.25 ms
//   space, a 560 us mark) every 108 ms, start to start.
// - The 4.5 ms header protocol: a 4.5 ms mark and a 4.5 ms space, then 32 bits as NEC's but
//   with the address sent twice (address, address, command, its complement) and a stop mark;
//   while held, the whole frame again every 108 ms, start to start.
// Left out: the RC-5X extension (the field bit as command bit 6).
#pragma once

#include "RemoteDefinition.h"
#include "lirc/LircConf.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace board {

enum class BuiltInProtocol { kRc5, kNec, kShortHeader };

struct BuiltInRemote {
    const char* name;        // on the command line
    const char* description; // what it sends
    BuiltInProtocol protocol;
    uint8_t address; // RC-5: the 5-bit system; NEC and the 4.5 ms header protocol: 8 bits
    std::array<uint8_t, kRemoteButtons> commands;
};

std::span<const BuiltInRemote> BuiltInRemotes();
// The row of that name, or nullptr.
const BuiltInRemote* FindBuiltInRemote(std::string_view name);
// The remote a board has unless told otherwise: the one the demo disk's codes were learnt with.
inline constexpr const char* kDefaultRemote = "nec";

// The row as a lircd.conf definition: its buttons named as the functions, in key-code order.
LircDefinition BuiltInLirc(const BuiltInRemote& remote);
RemoteDefinition Definition(const BuiltInRemote& remote);
// The built-in remote of that name (which must exist).
RemoteDefinition BuiltInDefinition(std::string_view name);

} // namespace board
