// The remote in the user's hand as the jukebox will hear it, told before anything is pressed:
// each frame is handed to the firmware's own infrared frame decoder (its capture's stamps to
// durations, the three protocol decoders in the firmware's order), run on a board of its own,
// so that what is told is what the firmware does, not a second reading of the protocols.
//
// The firmware's remote state is one for the process: a forecast starts it afresh for every
// frame and leaves it as at power-on, so it is made before a run, never while one is under way.
#pragma once

#include "board/core/Time.h"
#include "board/remote/lirc/LircRemote.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace board {
class Board;
}

namespace sim {

class FirmwareIrDecoder {
public:
    FirmwareIrDecoder();
    ~FirmwareIrDecoder();
    FirmwareIrDecoder(const FirmwareIrDecoder&) = delete;
    FirmwareIrDecoder& operator=(const FirmwareIrDecoder&) = delete;

    // The code the firmware learns from a frame (mark, space, ..., mark) as the first press
    // after power-on: its edges stamped as timer 1 counts them, in the capture buffer's bound;
    // none when no decoder accepts it, or takes it for a held button.
    std::optional<uint32_t> Code(const std::vector<board::Time>& light);

private:
    std::unique_ptr<board::Board> board_;
};

// The protocol of a code, by its tag, as people know it: "RC-5", "NEC", "4.5 ms header".
const char* ProtocolTitle(uint32_t code);

// The frame as the board's receiver may give it to the firmware: each pulse longer by `stretch`
// and the space after it shorter by as much (IrReceiver stretches every pulse by
// kMinStretch - kStartJitter to kMaxStretch).
std::vector<board::Time> Stretched(const std::vector<board::Time>& light, board::Time stretch);

// What the jukebox makes of one bound function's button: the code its first press teaches (none:
// the jukebox cannot decode it), and whether the receiver's stretch at either end of its range
// changes that (a frame near the edge of a decoder's tolerance: it may be missed).
struct FunctionForecast {
    std::optional<uint32_t> code;
    bool marginal = false;
};
// By function (key-code order); none for a function without a button.
std::vector<std::optional<FunctionForecast>> ForecastFunctions(const board::LircRemoteSpec& remote,
                                                               FirmwareIrDecoder& decoder);

// What a user should know at start, one line each: the protocols the jukebox decodes the
// remote's frames as (or that they are none of the three, so nothing will be learnt), the bound
// buttons whose frames it cannot decode, those near a tolerance's edge, those it takes for one,
// and the functions without a button.
std::vector<std::string> LircRemoteNotes(const board::LircRemoteSpec& remote);

} // namespace sim
