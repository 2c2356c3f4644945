// Whatever bytes a playlist holds: written to a music drive with one real track beside it,
// loaded by LoadPlaylist (lines, comments, the display-name marker, stream lines, pieces longer
// than a read) and its display name read. Every entry must hold two texts and a track number in
// order; nothing may read or write past the line buffers.
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "src/app/entrylist.h"
#include "src/lib/video/gfxlcd.h"
#include "src/platform/dos.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct PlaylistBoard {
    std::filesystem::path folder;
    std::unique_ptr<board::Board> board;

    PlaylistBoard() {
        folder = std::filesystem::temp_directory_path() /
                 ("qarvo_fuzz_playlist_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // A file the lines may name: "T.MP3" (no tag).
        std::FILE* t = std::fopen((folder / "T.MP3").c_str(), "wb");
        if (t == nullptr) {
            std::abort();
        }
        std::fputs("not really audio", t);
        std::fclose(t);
        board = std::make_unique<board::Board>();
        board::BoardConfig config;
        config.drives['A'] = folder.string();
        board::AssembleBoard(*board, config);
        board->Io().SetTracing(false);
        board::Board::SetCurrent(board.get());
        board->Run([] { GFX_Open(); });
    }
    ~PlaylistBoard() { std::filesystem::remove_all(folder); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh board now and then: the console keeps every line printed.
    static std::unique_ptr<PlaylistBoard> board;
    static unsigned runs = 0;
    if (runs++ % 1024 == 0) {
        board.reset();
        board = std::make_unique<PlaylistBoard>();
    }
    PlaylistBoard& pb = *board;
    {
        std::FILE* f = std::fopen((pb.folder / "FUZZ.M3U").c_str(), "wb");
        if (f == nullptr) {
            std::abort();
        }
        if (size > 0 && std::fwrite(data, 1, size, f) != size) {
            std::abort();
        }
        std::fclose(f);
    }
    pb.board->Run([] {
        char name[ENTRY_PATH_SIZE];
        ReadDispName("A:\\FUZZ.M3U", name, sizeof name);
        if (std::strlen(name) >= sizeof name) {
            std::abort();
        }
        LoadPlaylist("A:\\FUZZ.M3U");
        if (entryCount < 1 || entryCount > MAX_ENTRIES || std::strcmp(entries[0].dispname, "..")) {
            std::abort();
        }
        for (int16_t i = 1; i < entryCount; ++i) {
            const ENTRY& e = entries[i];
            if (e.kind != ENTRY_TRACK || e.number != i || e.name == nullptr ||
                e.dispname == nullptr || std::strlen(e.name) > PLAYLIST_LINE_LENGTH) {
                std::abort();
            }
        }
        if (nextNumber != entryCount) {
            std::abort();
        }
        ClearEntries();
    });
    return 0;
}
