// The browser entering a folder of 256 tracks tagged with ID3v2 (each a 2.4 tag from mid3v2 with
// a long title and an artist in UTF-8, behind 64 KiB of cover art, and an ID3v1 tag at its end),
// as a listener's own library holds them: the host time of a scan, its virtual time and the far
// heap's peak with the full list (counters "virtual_ms" and "heap_peak_bytes").
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "src/app/coldstart.h"
#include "src/app/entrylist.h"
#include "src/lib/video/sed1520.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace fs = std::filesystem;

namespace {

std::string Syncsafe(uint32_t n) {
    std::string s;
    for (int shift = 21; shift >= 0; shift -= 7) {
        s += static_cast<char>((n >> shift) & 0x7F);
    }
    return s;
}

// A 2.4 tag: cover art of 64 KiB, then the title (127 characters shown) and the artist.
std::string Tag(int i) {
    auto frame = [](const std::string& id, const std::string& data) {
        return id + Syncsafe(static_cast<uint32_t>(data.size())) + std::string(2, '\0') + data;
    };
    const std::string title =
        "Track " + std::to_string(i) + " \xE2\x80\x94 " + std::string(140, 't');
    const std::string frames = frame("APIC", "\0image/jpeg\0\x03\0" + std::string(65536, '\xFF')) +
                               frame("TIT2", "\x03" + title) +
                               frame("TPE1", "\x03The Artist \xE6\x9D\xB1\xE4\xBA\xAC");
    return "ID3\x04" + std::string(2, '\0') + Syncsafe(static_cast<uint32_t>(frames.size())) +
           frames;
}

struct Library {
    fs::path base;
    board::Board board;
    explicit Library(int tracks) {
        char tmpl[] = "/tmp/qarvo-bench-library-XXXXXX";
        base = mkdtemp(tmpl);
        fs::create_directories(base / "MUSIC");
        std::ifstream in(fs::path(QARVO_SOURCE_DIR) / "tests/fixtures/mp3/tag_lame_full.mp3",
                         std::ios::binary);
        std::ostringstream clip;
        clip << in.rdbuf();
        for (int i = 0; i < tracks; ++i) {
            std::ofstream(base / "MUSIC" / ("Track " + std::to_string(1000 + i) + ".mp3"),
                          std::ios::binary)
                << Tag(i) << clip.str();
        }
        const struct timespec past = {::time(nullptr) - 60, 0};
        const struct timespec times[2] = {past, past};
        for (const fs::path& folder : {base, base / "MUSIC"}) {
            ::utimensat(AT_FDCWD, folder.c_str(), times, 0);
        }
        board::BoardConfig config;
        config.drives['A'] = base.string();
        board::AssembleBoard(board, config);
        board::Board::SetCurrent(&board);
        board.Run([] {
            APP_ColdStart();
            LCD_Init(); // the scan shows its count on the LCD
        });
    }
    ~Library() {
        board::Board::SetCurrent(nullptr);
        fs::remove_all(base);
    }
};

} // namespace

static void BM_LibraryOpenFolderOfId3v2Tracks(benchmark::State& state) {
    Library library(static_cast<int>(state.range(0)));
    const uint32_t before = library.board.Ram().HeapInUse();
    board::Time virtualTime = 0;
    int16_t listed = 0;
    for (auto _ : state) {
        const board::Time start = library.board.Now();
        library.board.Run([&] {
            static char path[ENTRY_PATH_SIZE];
            std::snprintf(path, sizeof path, "A:\\MUSIC");
            ClearEntries();
            ScanFolder(path, "A:\\");
            listed = entryCount;
        });
        virtualTime = library.board.Now() - start;
    }
    state.counters["virtual_ms"] = board::ToSeconds(virtualTime) * 1000;
    state.counters["heap_peak_bytes"] = library.board.Ram().HeapPeak() - before;
    state.counters["listed"] = listed;
    library.board.Run([] { ClearEntries(); });
}
BENCHMARK(BM_LibraryOpenFolderOfId3v2Tracks)->Arg(256)->Unit(benchmark::kMillisecond);
