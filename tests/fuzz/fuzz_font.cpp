// Whatever bytes a font file holds: written to the program folder of a board, loaded through the
// file system by GFX_LoadFont, then every character measured and drawn. Nothing may read past
// what the loader read, whatever the glyph records claim.
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "src/lib/video/gfxlcd.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct FontBoard {
    std::filesystem::path folder;
    std::unique_ptr<board::Board> board;

    FontBoard() {
        folder = std::filesystem::temp_directory_path() /
                 ("qarvo_fuzz_font_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        board = std::make_unique<board::Board>();
        board::BoardConfig config;
        config.drives['A'] = folder.string();
        board::AssembleBoard(*board, config);
        board->Io().SetTracing(false);
        board::Board::SetCurrent(board.get());
        board->Run([] { GFX_Open(); });
    }
    ~FontBoard() { std::filesystem::remove_all(folder); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh board now and then: the console keeps every line printed.
    static std::unique_ptr<FontBoard> board;
    static unsigned runs = 0;
    if (runs++ % 4096 == 0) {
        board.reset();
        board = std::make_unique<FontBoard>();
    }
    FontBoard& fb = *board;
    {
        std::FILE* f = std::fopen((fb.folder / "FUZZ.FNT").c_str(), "wb");
        if (f == nullptr) {
            std::abort();
        }
        if (size > 0 && std::fwrite(data, 1, size, f) != size) {
            std::abort();
        }
        std::fclose(f);
    }
    fb.board->Run([size] {
        GfxFont* font = GFX_LoadFont("A:\\FUZZ.FNT");
        if (font == nullptr) {
            return;
        }
        if (font->dataSize != size - 2) {
            std::abort();
        }
        GFX_SetFont(font);
        char text[257];
        for (int i = 0; i < 256; ++i) {
            text[i] = static_cast<char>(i == 0 ? 1 : i);
        }
        text[256] = 0;
        (void)GFX_TextWidth(text);
        (void)GFX_TextHeight();
        GFX_Clear();
        GFX_OutTextXY(-3, -2, text);
        GFX_OutTextXY(0, 0, text + 32);
        GFX_SetFont(nullptr);
        GFX_FreeFont(font);
    });
    return 0;
}
