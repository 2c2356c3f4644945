// Whatever bytes a font file holds: written to the program folder of a board, loaded through the
// file system by GFX_LoadFont, then every character measured and drawn. Nothing may read past
// what the loader read, whatever the glyph records claim.
#include "FuzzBoard.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh board now and then: the console keeps every line printed.
    static std::unique_ptr<FuzzBoard> board;
    static unsigned runs = 0;
    if (runs++ % 4096 == 0) {
        board.reset();
        board = std::make_unique<FuzzBoard>("font");
    }
    FuzzBoard& fb = *board;
    fb.Write("FUZZ.FNT", data, size);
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
