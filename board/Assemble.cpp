#include "Board.h"
#include "BoardConfig.h"
#include "services/Bios.h"
#include "services/Kernel.h"

#include <memory>

namespace board {

void AssembleBoard(Board& board, const BoardConfig& config) {
    board.Ram().SetHeapLimit(config.ramBytes);
    board.SetStrictFaults(config.strictFaults);
    // Peripherals, services and devices are added here as they are modelled.
    board.Add(std::make_unique<Bios>(board, config))->Install();
    board.Add(std::make_unique<Kernel>(board))->Install();
}

} // namespace board
