// The board's own host cost: one port access, a byte for the LCD's display RAM, a PIO pin toggled,
// a sleep with nothing due, a second of virtual time with timer 1 running continuously with its
// interrupt (the infrared capture's setting), a second of timer 1 with a short period and no
// interrupt, a second of a 128 kbit/s stream fed by DMA channel 0 to a paced data port, and the
// learning dialog's host time per virtual second (the jukebox's busiest loop: its passes redraw the
// LCD without sleeping, so in real time this is the share of a core it takes).
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "board/peripherals/DmaController.h"
#include "board/peripherals/Pio.h"
#include "board/peripherals/Timer1.h"
#include "sim/run/Runner.h"
#include "src/app/coldstart.h"
#include "src/platform/cpu.h"
#include "support/LcdBus.h"
#include "support/ProgramFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

struct Fixture {
    board::Board board;
    Fixture() {
        board::AssembleBoard(board, board::BoardConfig{});
        board::Board::SetCurrent(&board);
        board.Run([] { APP_ColdStart(); });
    }
    ~Fixture() { board::Board::SetCurrent(nullptr); }
};

void BM_PortAccess(benchmark::State& state) {
    Fixture f;
    f.board.Io().SetTracing(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CPU_InWord(0xFF74)); // PIO data, low half
    }
}
BENCHMARK(BM_PortAccess);

// The learning dialog's redraw: a line of the frame buffer to both controllers, byte by byte
// as LCD_Update sends it (122 writes per iteration; the time shown is per write).
void BM_LcdDataByte(benchmark::State& state) {
    Fixture f;
    f.board.Io().SetTracing(false);
    EnableLcdBus(f.board);
    SwitchOnLcd(f.board);
    uint8_t band[122] = {};
    for (auto _ : state) {
        CPU_OutByte(kLeftCommand, 0);
        CPU_OutByte(kRightCommand, 0);
        for (int j = 0; j < 61; ++j) {
            CPU_OutByte(kLeftData, band[j]);
            CPU_OutByte(kRightData, band[61 + j]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 122);
    state.counters["per_write_ns"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 122,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LcdDataByte);

void BM_AdvanceSleepNothingDue(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.board.Advance(100 * board::kMillisecond);
    }
}
BENCHMARK(BM_AdvanceSleepNothingDue);

void BM_Timer1SecondWithInterrupt(benchmark::State& state) {
    Fixture f;
    f.board.Io().SetTracing(false);
    f.board.SetVector(0x12, &board::Board::DefaultHandler);
    CPU_OutWord(board::Timer1::kModePort, 0x4000);
    CPU_OutWord(board::Timer1::kMaxAPort, 0);
    CPU_OutWord(board::Timer1::kCountPort, 0);
    CPU_OutWord(board::Timer1::kModePort, 0xE001);
    auto* timer = f.board.Find<board::Timer1>(board::kTimer1Name);
    for (auto _ : state) {
        f.board.Advance(board::kSecond);
    }
    state.counters["interrupts"] = benchmark::Counter(static_cast<double>(timer->MaxCounts()),
                                                      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Timer1SecondWithInterrupt);

// One write of the upper PIO data register that toggles an output pin (the decoder's serial
// clock, bit-banged), with every watcher of the assembled board in place.
void BM_PioOutputToggle(benchmark::State& state) {
    Fixture f;
    f.board.Io().SetTracing(false);
    f.board.Find<board::Pio>(board::kPioName)->SetRecording(false);
    const uint16_t clock = 1u << (board::pio::kDecoderSclk - 16);
    CPU_OutWord(board::Pio::kMode1, clock);
    uint16_t level = 0;
    for (auto _ : state) {
        level ^= clock;
        CPU_OutWord(board::Pio::kData1, level);
    }
}
BENCHMARK(BM_PioOutputToggle);

// Timer 1 counting with a 2 us period and its interrupt off, the firmware reading the count
// every millisecond: nobody waits for its maximum counts.
void BM_Timer1FastSecondNoInterrupt(benchmark::State& state) {
    Fixture f;
    f.board.Io().SetTracing(false);
    CPU_OutWord(board::Timer1::kModePort, 0x4000);
    CPU_OutWord(board::Timer1::kMaxAPort, 10);
    CPU_OutWord(board::Timer1::kCountPort, 0);
    CPU_OutWord(board::Timer1::kModePort, 0xC001);
    for (auto _ : state) {
        for (int ms = 0; ms < 1000; ++ms) {
            f.board.Advance(board::kMillisecond);
            benchmark::DoNotOptimize(CPU_InWord(board::Timer1::kCountPort));
        }
    }
}
BENCHMARK(BM_Timer1FastSecondNoInterrupt);

// A data port that takes 2048 bytes at a time and wants more once it has played them at
// 16000 bytes per second; DMA channel 0 is restarted from its completion interrupt.
class PacedPort : public board::PortDevice {
public:
    explicit PacedPort(board::Board& b) : board_(b), pio_(*b.Find<board::Pio>(board::kPioName)) {
        pio_.Drive(board::pio::kDrq0, true);
    }
    uint16_t ReadPort(uint16_t, bool) override { return 0; }
    void WritePort(uint16_t, uint16_t, bool) override {
        if (++held_ == 2048) {
            pio_.Drive(board::pio::kDrq0, false);
            board_.Events().At(board_.Now() + 128 * board::kMillisecond, "played", [this] {
                held_ = 0;
                pio_.Drive(board::pio::kDrq0, true);
            });
        }
    }
    uint64_t bytes = 0;

private:
    board::Board& board_;
    board::Pio& pio_;
    int held_ = 0;
};

uint32_t g_block = 0;

void StartChunk() {
    using board::DmaController;
    auto reg = [](uint16_t offset) { return DmaController::Port(0, offset); };
    CPU_OutWord(reg(DmaController::kControlRegister), DmaController::kChange);
    CPU_OutWord(reg(DmaController::kSourceLow), static_cast<uint16_t>(g_block));
    CPU_OutWord(reg(DmaController::kSourceHigh), static_cast<uint16_t>(g_block >> 16));
    CPU_OutWord(reg(DmaController::kDestinationLow), 0x0200);
    CPU_OutWord(reg(DmaController::kDestinationHigh), 0);
    CPU_OutWord(reg(DmaController::kCountRegister), 2048);
    // Memory (incrementing) to the port, destination-synchronised, TC and its interrupt.
    CPU_OutWord(reg(DmaController::kControlRegister),
                DmaController::kSrcMemory | DmaController::kSrcInc | DmaController::kTc |
                    DmaController::kInt | DmaController::kDestSync | DmaController::kChange |
                    DmaController::kStart);
}

void ChunkDone() {
    StartChunk();
    board::Board::DefaultHandler();
}

void BM_DmaStreamSecond(benchmark::State& state) {
    Fixture f;
    f.board.Io().SetTracing(false);
    f.board.Find<board::Pio>(board::kPioName)->SetRecording(false);
    PacedPort port(f.board);
    f.board.Io().Map(0x0200, 0x0200, &port, "paced port");
    g_block = f.board.Ram().Allocate(2048);
    f.board.SetVector(0x0A, ChunkDone);
    StartChunk();
    auto* dma = f.board.Find<board::DmaController>(board::kDmaName);
    for (auto _ : state) {
        f.board.Advance(board::kSecond);
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(dma->Transfers(0)),
                                                 benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DmaStreamSecond);

} // namespace

// The jukebox started with no remote learnt: each iteration runs the learning dialog for
// kDialog more virtual seconds than a run that ends as the dialog starts, and the time is the
// difference per virtual second (the host time a second of the dialog costs).
void BM_LearningDialogVirtualSecond(benchmark::State& state) {
    namespace fs = std::filesystem;
    constexpr double kStart = 1.0, kDialog = 4.0;
    char tmpl[] = "/tmp/qarvo-bench-learn-XXXXXX";
    const fs::path base = mkdtemp(tmpl);
    LayProgramFolder(base / "A");
    std::ofstream(base / "A" / "QARVO.INI", std::ios::binary) << "[SETTINGS]\r\nVOLUME=75\r\n";
    auto hostSeconds = [&](double until) {
        sim::RunOptions options;
        options.board.drives['A'] = (base / "A").string();
        options.untilSeconds = until;
        options.recordServices = false;
        sim::Runner runner(options);
        const auto from = std::chrono::steady_clock::now();
        runner.Run();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    for (auto _ : state) {
        const double start = hostSeconds(kStart);
        const double whole = hostSeconds(kStart + kDialog);
        state.SetIterationTime(std::max(whole - start, 0.0) / kDialog);
    }
    fs::remove_all(base);
}
BENCHMARK(BM_LearningDialogVirtualSecond)->UseManualTime()->Unit(benchmark::kMillisecond);
