#include "Board.h"
#include "BoardConfig.h"
#include "InjectedFault.h"
#include "devices/IrReceiver.h"
#include "devices/LcdModule.h"
#include "devices/Sed1520.h"
#include "devices/Vs1001.h"
#include "peripherals/ChipSelects.h"
#include "peripherals/DmaController.h"
#include "peripherals/Pio.h"
#include "peripherals/Timer1.h"
#include "remote/InfraredRemote.h"
#include "services/Bios.h"
#include "services/FileSystem.h"
#include "services/HardwareApi.h"
#include "services/Kernel.h"
#include "services/Timer0.h"

#include <memory>

namespace board {

namespace {

// The LCD module: two SED1520s on chip selects 6 (left) and 5 (right), answering only while the
// bus and their chip select are on; the backlight on timer 0 with its hardware-API service
// (interrupt 0xA1), dark while TMROUT0 is not in its timer function.
void AssembleLcd(Board& board, ChipSelects& chipSelects, Pio& pio) {
    Timer0* timer0 = board.Add(std::make_unique<Timer0>(board), kTimer0Name);
    board.SetService(0xA1, [timer0](CPU_REGS& regs) { timer0->Service(regs); });
    Sed1520* left =
        board.Add(std::make_unique<Sed1520>(board, "left LCD controller", 0x600), kLeftLcdName);
    Sed1520* right =
        board.Add(std::make_unique<Sed1520>(board, "right LCD controller", 0x500), kRightLcdName);
    chipSelects.Map(0x600, 0x603, left, "the left LCD controller (chip select 6)", 6);
    chipSelects.Map(0x500, 0x503, right, "the right LCD controller (chip select 5)", 5);
    board.Add(std::make_unique<LcdModule>(*left, *right, *timer0), kLcdModuleName);
    Pio* pins = &pio;
    pio.Watch(pio::kTimerOut0,
              [timer0, pins](int bit) { timer0->SetPinFunction(pins->IsFunction(bit)); });
}

// The infrared receiver, whose edge logic pulses DRQ1 (PIO 13), and the remote that shines on it.
void AssembleInfrared(Board& board, Pio& pio, const BoardConfig& config) {
    IrReceiver* receiver =
        board.Add(std::make_unique<IrReceiver>(board, pio, config.irSeed), kIrReceiverName);
    board.Add(std::make_unique<InfraredRemote>(board, *receiver, config.remote), kRemoteName);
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
    AssembleLcd(board, *chipSelects, *pio);
    AssembleInfrared(board, *pio, config);
    // The decoder: SDI on chip select 1, DREQ on DMA channel 0's request pin, SCI on the PIO.
    board.Add(std::make_unique<Vs1001>(board, *pio), kVs1001Name)->Install(*chipSelects);

    auto* files = board.Add(std::make_unique<FileSystem>(board), kFileSystemName);
    for (const auto& [letter, folder] : config.drives) {
        if (!files->Mount(letter, folder)) {
            board.Fault("drive %c: has no host folder %s", letter, folder.c_str());
        }
    }
    // Faults last, once every model they may reach is there.
    InjectFaults(board, config.faults);
}

} // namespace board
