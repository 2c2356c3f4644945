// The firmware's busiest states as the host pays for them at real-time pace: the host time one
// virtual second of the browser idle and of a track playing (no sound sink) costs, each run as
// fast as it goes (the share of a core it takes in real time is that time per second). The
// learning dialog's is BM_LearningDialogVirtualSecond (board_bench.cpp). And the cost of the
// firmware's work annotation itself, CPU_Work, with nothing due.
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "sim/run/Runner.h"
#include "src/platform/cpu.h"
#include "support/ChipIni.h"
#include "support/ProgramFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// A program folder with a learnt remote and a 20-second track in C:\MUSIC; `extra` settings
// (AUTOPLAY) after ROOT.
fs::path LayDisk(const std::string& extra) {
    char tmpl[] = "/tmp/qarvo-bench-pace-XXXXXX";
    const fs::path base = mkdtemp(tmpl);
    LayProgramFolder(base / "A");
    std::ofstream(base / "A" / "QARVO.INI", std::ios::binary)
        << "[SETTINGS]\r\nROOT=C:\\MUSIC\r\n"
        << extra << "[RC_KEYS]\r\nPLAY=0x10ff0043\r\n";
    fs::create_directories(base / "C" / "MUSIC");
    std::ifstream clip(QARVO_SOURCE_DIR "/tests/fixtures/mp3/mpeg1_128k.mp3", std::ios::binary);
    const std::string frames((std::istreambuf_iterator<char>(clip)), {});
    std::ofstream track(base / "C" / "MUSIC" / "LONG.MP3", std::ios::binary);
    for (int i = 0; i < 20; ++i) {
        track << frames;
    }
    return base;
}

// Host seconds per virtual second of the state the jukebox is in from `start` on.
void VirtualSecond(benchmark::State& state, const std::string& extra, double start) {
    constexpr double kSpan = 4.0;
    const fs::path base = LayDisk(extra);
    auto hostSeconds = [&](double until) {
        sim::RunOptions options;
        options.board.drives['A'] = (base / "A").string();
        options.board.drives['C'] = (base / "C").string();
        options.untilSeconds = until;
        options.recordServices = false;
        sim::Runner runner(options);
        const auto from = std::chrono::steady_clock::now();
        runner.Run();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    for (auto _ : state) {
        const double before = hostSeconds(start);
        const double whole = hostSeconds(start + kSpan);
        state.SetIterationTime(std::max(whole - before, 0.0) / kSpan);
    }
    fs::remove_all(base);
}

void BM_BrowserIdleVirtualSecond(benchmark::State& state) {
    VirtualSecond(state, "", 1.0);
}
BENCHMARK(BM_BrowserIdleVirtualSecond)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlayingVirtualSecond(benchmark::State& state) {
    VirtualSecond(state, "AUTOPLAY=C:\\MUSIC\r\n", 2.0);
}
BENCHMARK(BM_PlayingVirtualSecond)->UseManualTime()->Unit(benchmark::kMillisecond);

// CPU_Work as the firmware's primitives call it: a debt added, paid at the quantum.
void BM_CpuWork(benchmark::State& state) {
    board::Board board;
    board::AssembleBoard(board, board::BoardConfig{});
    board::Board::SetCurrent(&board);
    board.Run([&] {
        for (auto _ : state) {
            CPU_Work(200);
        }
    });
    board::Board::SetCurrent(nullptr);
}
BENCHMARK(BM_CpuWork);

} // namespace
