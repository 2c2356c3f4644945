// The file system's host cost for what the firmware does most: a folder scan (find first and
// next over a folder of tracks, each opened for its last 128 bytes), the browser opening a
// playlist or a folder of 2000 tracks (each file opened for its tag until the list is full), and
// streaming a track in the player's 16 KiB reads. The folders are dated a minute back, as a
// card's folders are when they are played (a folder changed in the last seconds is listed
// afresh at every lookup).
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "src/app/coldstart.h"
#include "src/app/entrylist.h"
#include "src/lib/video/sed1520.h"
#include "src/platform/dos.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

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
        std::ofstream list(base / "MUSIC" / "All.m3u");
        for (int i = 0; i < tracks; ++i) {
            const std::string name = "Track " + std::to_string(i) + ".mp3";
            std::ofstream(base / "MUSIC" / name) << data;
            list << "A:\\MUSIC\\" << name << "\r\n";
        }
        list.close();
        const struct timespec past = {::time(nullptr) - 60, 0};
        const struct timespec times[2] = {past, past};
        for (const fs::path& folder : {base, base / "MUSIC"}) {
            ::utimensat(AT_FDCWD, folder.c_str(), times, 0);
        }
        board::BoardConfig config;
        config.drives['A'] = base.string();
        board::AssembleBoard(board, config);
        board::Board::SetCurrent(&board);
        board.Run([] { APP_ColdStart(); });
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

// The browser opening a playlist of 2000 lines, each a track of a folder of 2000.
static void BM_DosOpenPlaylist(benchmark::State& state) {
    Disk disk(static_cast<int>(state.range(0)), 1024);
    for (auto _ : state) {
        disk.board.Run([] {
            ClearEntries();
            LoadPlaylist("A:\\MUSIC\\ALL.M3U");
        });
    }
    disk.board.Run([] { ClearEntries(); });
}
BENCHMARK(BM_DosOpenPlaylist)->Arg(2000)->Unit(benchmark::kMillisecond);

// The browser entering a folder of 2000 tracks (and a playlist).
static void BM_DosOpenFolder(benchmark::State& state) {
    Disk disk(static_cast<int>(state.range(0)), 1024);
    disk.board.Run([] { LCD_Init(); }); // the scan shows its count on the LCD
    for (auto _ : state) {
        disk.board.Run([] {
            static char path[ENTRY_PATH_SIZE];
            std::snprintf(path, sizeof path, "A:\\MUSIC");
            ClearEntries();
            ScanFolder(path, "A:\\");
        });
    }
    disk.board.Run([] { ClearEntries(); });
}
BENCHMARK(BM_DosOpenFolder)->Arg(2000)->Unit(benchmark::kMillisecond);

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
