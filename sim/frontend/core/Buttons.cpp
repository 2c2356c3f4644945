#include "sim/frontend/core/Buttons.h"

#include "board/remote/InfraredRemote.h"

namespace sim {

namespace {

// In key-code order; the grid:
//   Mute   Dimmer Bass   Power
//   |<<    Play........  >>|
//   <<     Stop   Pause  >>
//   Vol-   Vol+   Bal L  Bal R
//   Pitch- Pitch+ Repeat......
//   1 2 3 / 4 5 6 / 7 8 9 / 0 (in the middle column)
constexpr std::array<ButtonInfo, 28> kButtons = {{
    {0, "PLAY", "Play", 1, 1, 2},
    {1, "STOP", "Stop", 2, 1, 1},
    {2, "PAUSE", "Pause", 2, 2, 1},
    {3, "PREV", "|<<", 1, 0, 1},
    {4, "NEXT", ">>|", 1, 3, 1},
    {5, "FAST_REWIND", "<<", 2, 0, 1},
    {6, "FAST_FORWARD", ">>", 2, 3, 1},
    {7, "0", "0", 8, 1, 1},
    {8, "1", "1", 5, 0, 1},
    {9, "2", "2", 5, 1, 1},
    {10, "3", "3", 5, 2, 1},
    {11, "4", "4", 6, 0, 1},
    {12, "5", "5", 6, 1, 1},
    {13, "6", "6", 6, 2, 1},
    {14, "7", "7", 7, 0, 1},
    {15, "8", "8", 7, 1, 1},
    {16, "9", "9", 7, 2, 1},
    {17, "VOL_UP", "Vol+", 3, 1, 1},
    {18, "VOL_DOWN", "Vol-", 3, 0, 1},
    {19, "REPEAT", "Repeat", 4, 2, 2},
    {20, "DIMMER", "Dimmer", 0, 1, 1},
    {21, "PITCH_UP", "Pitch+", 4, 1, 1},
    {22, "PITCH_DOWN", "Pitch-", 4, 0, 1},
    {23, "BAL_LEFT", "Bal L", 3, 2, 1},
    {24, "BAL_RIGHT", "Bal R", 3, 3, 1},
    {25, "MUTE", "Mute", 0, 0, 1},
    {26, "BASS_BOOST", "Bass", 0, 2, 1},
    {27, "POWER", "Power", 0, 3, 1},
}};

static_assert(kButtons.size() == board::kRemoteButtons);

} // namespace

const std::array<ButtonInfo, 28>& ButtonTable() {
    return kButtons;
}

const ButtonInfo* ButtonAt(int row, int column) {
    for (const ButtonInfo& b : kButtons) {
        if (b.row == row && column >= b.column && column < b.column + b.span) {
            return &b;
        }
    }
    return nullptr;
}

} // namespace sim
