#include "Board.h"
#include "BoardConfig.h"
#include "devices/LcdModule.h"
#include "devices/Sed1520.h"
#include "peripherals/ChipSelects.h"
#include "peripherals/DmaController.h"
#include "peripherals/HardwareApi.h"
#include "peripherals/Pio.h"
#include "peripherals/Timer0.h"
#include "peripherals/Timer1.h"
#include "services/Bios.h"
#include "services/FileSystem.h"
#include "services/Kernel.h"

#include <memory>

namespace board {

namespace {

// The LCD module: two SED1520s on chip selects 6 (left) and 5 (right), the backlight on timer 0
// with its hardware-API service (interrupt 0xA1).
void AssembleLcd(Board& board) {
    Timer0* timer0 = board.Add(std::make_unique<Timer0>(board), kTimer0Name);
    board.SetService(0xA1, [timer0](CPU_REGS& regs) { timer0->Service(regs); });
    Sed1520* left =
        board.Add(std::make_unique<Sed1520>(board, "left LCD controller", 0x600), kLeftLcdName);
    Sed1520* right =
        board.Add(std::make_unique<Sed1520>(board, "right LCD controller", 0x500), kRightLcdName);
    board.Io().Map(0x600, 0x603, left, "the left LCD controller (chip select 6)");
    board.Io().Map(0x500, 0x503, right, "the right LCD controller (chip select 5)");
    board.Add(std::make_unique<LcdModule>(*left, *right, *timer0), kLcdModuleName);
}

} // namespace

void AssembleBoard(Board& board, const BoardConfig& config) {
    board.Ram().SetHeapLimit(config.ramBytes);
    board.SetStrictFaults(config.strictFaults);
    // Peripherals, services and devices are added here as they are modelled.
    board.Add(std::make_unique<Bios>(board, config))->Install();
    board.Add(std::make_unique<Kernel>(board))->Install();
    // The controller's peripherals: the PIO first, since the others watch its pins.
    Pio* pio = board.Add(std::make_unique<Pio>(board), kPioName);
    pio->Install();
    ChipSelects* chipSelects =
        board.Add(std::make_unique<ChipSelects>(board, *pio), kChipSelectsName);
    chipSelects->Install();
    board.Add(std::make_unique<Timer1>(board), kTimer1Name)->Install();
    board.Add(std::make_unique<DmaController>(board, *pio), kDmaName)->Install();
    board.Add(std::make_unique<HardwareApi>(board, *pio, *chipSelects), kHardwareApiName)
        ->Install();
    AssembleLcd(board);
    // TMROUT0 leaves its timer function when the pin-mode service makes it a plain pin.
    if (Timer0* timer0 = board.Find<Timer0>(kTimer0Name)) {
        pio->Watch(pio::kTimerOut0,
                   [timer0, pio](int bit) { timer0->SetPinFunction(pio->IsFunction(bit)); });
    }

    auto* files = board.Add(std::make_unique<FileSystem>(board), kFileSystemName);
    for (const auto& [letter, folder] : config.drives) {
        if (!files->Mount(letter, folder)) {
            board.Fault(std::string("drive ") + letter + ": has no host folder " + folder);
        }
    }
}

} // namespace board
