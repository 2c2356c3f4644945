#include "Board.h"
#include "BoardConfig.h"

namespace board {

void AssembleBoard(Board& board, const BoardConfig& config) {
    board.Ram().SetHeapLimit(config.ramBytes);
    board.SetStrictFaults(config.strictFaults);
    // Peripherals, services and devices are added here as they are modelled.
}

} // namespace board
