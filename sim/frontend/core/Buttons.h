// The remote's 28 buttons as every front end shows them: the button's name (as in RC_KEYS and
// scripts), a short label to print on it, and its place on a drawn remote.
//
// The place is a grid cell: row 0 on top, columns 0..kRemoteColumns-1 from the left, `span`
// cells wide. The grid reads as a hand-held remote: power and the settings keys on top, the
// transport keys, volume, balance and pitch, then the digits as on a telephone. Which key of a
// keyboard presses a button is each front end's own (RemoteKeys.h); this table is shared.
#pragma once

#include <array>

namespace sim {

struct ButtonInfo {
    int button;        // the remote's button (board::kRemoteButtonNames, key-code order)
    const char* name;  // its settings key, e.g. "VOL_UP"
    const char* label; // printable ASCII, at most 6 characters, e.g. "Vol+"
    int row, column;   // the grid cell of its left end
    int span;          // cells wide (1 or 2)
};

inline constexpr int kRemoteColumns = 4;
inline constexpr int kRemoteRows = 9;

// Every button once, in key-code order (ButtonTable()[b].button == b).
const std::array<ButtonInfo, 28>& ButtonTable();
// The button drawn at a grid cell (the cells a wide button spans included), or null.
const ButtonInfo* ButtonAt(int row, int column);

} // namespace sim
