// The file system's host cost for what the firmware does most: a folder scan (find first and
// next over a folder of tracks, each opened for its last 128 bytes) and streaming a track in
// the player's 16 KiB reads.
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "src/platform/dos.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Disk {
    fs::path base;
    board::Board board;
    explicit Disk(int tracks, size_t trackBytes) {
        char tmpl[] = "/tmp/qarvo-bench-dos-XXXXXX";
        base = mkdtemp(tmpl);
        fs::create_directories(base / "MUSIC");
        std::string data(trackBytes, 'm');
        for (int i = 0; i < tracks; ++i) {
            std::ofstream(base / "MUSIC" / ("Track " + std::to_string(i) + ".mp3")) << data;
        }
        board::BoardConfig config;
        config.drives['A'] = base.string();
        board::AssembleBoard(board, config);
        board::Board::SetCurrent(&board);
    }
    ~Disk() {
        board::Board::SetCurrent(nullptr);
        fs::remove_all(base);
    }
};

} // namespace

static void BM_DosFolderScan(benchmark::State& state) {
    Disk disk(static_cast<int>(state.range(0)), 1024);
    for (auto _ : state) {
        disk.board.Run([] {
            DOS_FIND f;
            char tag[128];
            DOS_ChDir("A:\\music");
            for (int r = DOS_FindFirst("*.mp3", 0, &f); r == 0; r = DOS_FindNext(&f)) {
                FILE* file = DOS_Open(f.name, "rb");
                fseek(file, -128, SEEK_END);
                benchmark::DoNotOptimize(fread(tag, 1, sizeof tag, file));
                fclose(file);
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DosFolderScan)->Arg(32)->Arg(256);

static void BM_DosStreamTrack(benchmark::State& state) {
    const size_t bytes = 4 << 20;
    Disk disk(1, bytes);
    for (auto _ : state) {
        disk.board.Run([] {
            static char buf[16384];
            FILE* file = DOS_Open("A:\\MUSIC\\TRACK 0.MP3", "rb");
            while (fread(buf, 1, sizeof buf, file) == sizeof buf) {
            }
            fclose(file);
        });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DosStreamTrack);
