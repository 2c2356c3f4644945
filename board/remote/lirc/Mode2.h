// Raw infrared timings in the text format of the common capture tools' mode2 output: one line
// per duration, `pulse N` (the receiver saw light for N microseconds) or `space N` (it saw
// none), as a receiver's output records them.
//
// Also taken: `timeout N` (a space), blank lines, `#` comments and the tool's own lines at the
// start of a capture (`Using driver ...`, `Using device: ...`, `Trying device: ...`). Leading
// spaces (the time before the first pulse) and a trailing one are dropped, and lines of the same
// kind in a row add up. N is a whole number from 1 to 16777215 (the largest value the
// capture format's 24-bit field holds). A capture holds at most kMaxMode2Durations durations.
// Left out: every other line (a decoding receiver's `code: 0x...`, the tool's scan codes), which
// holds no duration of light: it is refused with the line shown.
#pragma once

#include "../../core/Time.h"

#include <string>
#include <string_view>
#include <vector>

namespace board {

inline constexpr size_t kMaxMode2Durations = 1 << 20;

// One line of a capture as it comes (a live capture is read line by line).
struct Mode2Line {
    enum Kind { kNothing, kPulse, kSpace, kTimeout };
    Kind kind = kNothing; // kNothing: blank, a comment or one of the tool's own lines
    Time length = 0;
};
// Parses one line (without its newline); false with why in *error.
bool ParseMode2Line(std::string_view line, Mode2Line* out, std::string* error);

// Parses a capture into pulse, space, pulse, ... (the first a pulse); on error returns false
// with "line N: ..." (or why the whole text is unusable) in *error.
bool ParseMode2(std::string_view text, std::vector<Time>* pulsesAndSpaces, std::string* error);
// Reads and parses a capture file; the error names the file.
bool LoadMode2(const std::string& path, std::vector<Time>* pulsesAndSpaces, std::string* error);

} // namespace board
