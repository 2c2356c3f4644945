// The board's own host cost: one port access, a sleep with nothing due, and a second of virtual
// time with timer 1 running continuously with its interrupt (the infrared capture's setting).
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "board/peripherals/Timer1.h"
#include "src/platform/cpu.h"

#include <benchmark/benchmark.h>

namespace {

struct Fixture {
    board::Board board;
    Fixture() {
        board::AssembleBoard(board, board::BoardConfig{});
        board::Board::SetCurrent(&board);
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

} // namespace
