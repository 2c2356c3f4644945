// Which of the jukebox's three protocols a frame of light speaks, judged by the timings that the
// firmware's decoders accept (their published tolerances): RC-5 (889 us half bits, short
// |d - 889| < 444, long |d - 1778| < 444, 13 bits after the first half bit), NEC (a 9 ms pulse
// within 280 us, a 4.5 ms space, 32 pulse-distance bits of a 560 us pulse and a 560 or 1680 us
// space, each within 280 us, the third byte the complement of the fourth) or the 4.5 ms header
// protocol (4.5 ms pulse and space, then 32 such bits). A remote whose frames are none of them
// can be sent all the same; the jukebox learns nothing from it.
//
// The light is taken as sent; the receiver's stretch of each pulse (IrReceiver) is small against
// these tolerances.
#pragma once

#include "../core/Time.h"

#include <optional>
#include <vector>

namespace board {

// The firmware's decoders, in the order it tries them.
enum class DecodedProtocol { kRc5, kNec, kShortHeader };

// The protocol whose decoder accepts the frame (mark, space, ..., mark), tried in the
// firmware's order (RC-5, NEC, 4.5 ms header), or none.
std::optional<DecodedProtocol> FirmwareProtocol(const std::vector<Time>& light);

// The protocol's name as people know it: "RC-5", "NEC", "4.5 ms header".
const char* ProtocolTitle(DecodedProtocol protocol);

} // namespace board
