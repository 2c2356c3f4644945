// Whatever bytes a playlist holds: written to a drive beside one file its lines may name,
// loaded by LoadPlaylist (lines, comments, the display-name marker, stream lines, pieces longer
// than a read) and its display name read. Every entry must hold two texts and a track number in
// order; nothing may read or write past the line buffers.
#include "FuzzBoard.h"
#include "src/app/entrylist.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh board now and then: the console keeps every line printed.
    static std::unique_ptr<FuzzBoard> board;
    static unsigned runs = 0;
    if (runs++ % 1024 == 0) {
        board.reset();
        board = std::make_unique<FuzzBoard>("playlist");
        // A file the lines may name: "T.MP3" (no tag).
        const char track[] = "not really audio";
        board->Write("T.MP3", reinterpret_cast<const uint8_t*>(track), sizeof track - 1);
    }
    FuzzBoard& pb = *board;
    pb.Write("FUZZ.M3U", data, size);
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
