// Which of the jukebox's three protocols a frame of light speaks, judged by the timings that the
// firmware's decoders accept (their published tolerances): RC-5 (889 us half bits, short
// |d - 889| < 444, long |d - 1778| < 444, 13 bits after the first half bit), NEC (a 9 ms pulse
// within 280 us, a 4.5 ms space, 32 pulse-distance bits of a 560 us pulse and a 560 or 1680 us
// space, each within 280 us, the third byte the complement of the fourth) or the 4.5 ms header
// protocol (4.5 ms pulse and space, then 32 such bits). A remote whose frames are none of them
// can be sent all the same; the jukebox learns nothing from it.
//
// The light is taken as sent; Stretched gives it as the receiver may pass it on, for a remote
// whose timings lie near the edge of a tolerance.
#pragma once

#include "../../core/Time.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace board {

// The firmware's decoders, in the order it tries them.
enum class DecodedProtocol { kRc5, kNec, kShortHeader };

// The code the firmware's decoders make of a frame (mark, space, ..., mark), tried in its order
// (RC-5, NEC, 4.5 ms header), as it learns it: the protocol's tag (0x08000000, 0x10000000,
// 0x40000000) and the data bits it keeps (RC-5: address and command; NEC: the address's
// complement, the address, the command; 4.5 ms header: the command's complement and the
// command); none when no decoder accepts the frame. Buttons whose codes are equal are one
// button to the jukebox.
std::optional<uint32_t> FirmwareCode(const std::vector<Time>& light);
// The protocol of that code.
DecodedProtocol ProtocolOfCode(uint32_t code);
// The protocol whose decoder accepts the frame, or none.
std::optional<DecodedProtocol> FirmwareProtocol(const std::vector<Time>& light);

// The frame as the board's receiver may give it to the firmware: each pulse longer by
// `stretch` and the space after it shorter by as much (IrReceiver stretches every pulse by
// kMinStretch - kStartJitter to kMaxStretch).
std::vector<Time> Stretched(const std::vector<Time>& light, Time stretch);

// The protocol's name as people know it: "RC-5", "NEC", "4.5 ms header".
const char* ProtocolTitle(DecodedProtocol protocol);

} // namespace board
