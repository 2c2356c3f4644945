// Faults injected into a run where a real board fails, as the program's --fault option and tests
// name them: NAME or NAME@SECONDS (virtual time from which the fault holds; 0 when left out).
//
//   decoder-stall    the VS1001 stops requesting data (DREQ stays low for good; what its FIFO
//                    holds still plays)
//   decoder-reset    every software reset of the VS1001 fails: MODE keeps reading 0x0004 and
//                    the chip stays in reset (DREQ low, nothing decoded)
//   read-error       the card fails: every file read from then on fails ("Read fault"), in
//                    files already open too
//
// A fault named more than once holds from the earliest of its times: a fault, once it has struck,
// does not wait for a later one.
#pragma once

#include "core/Time.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

struct InjectedFault {
    enum class Kind { kDecoderStall, kDecoderReset, kReadError };
    Kind kind = Kind::kDecoderStall;
    Time from = 0;
};

// Parses one fault; on failure returns nothing and says why in *error.
std::optional<InjectedFault> ParseFault(std::string_view text, std::string* error);

class Board;
// Arms the fault on the board's models.
void InjectFault(Board& board, const InjectedFault& fault);
// Arms each kind of fault in the list once, from the earliest time the list gives it.
void InjectFaults(Board& board, const std::vector<InjectedFault>& faults);

} // namespace board
