// The display's costs on the board: sending the frame buffer (504 port writes through the bus to
// the two SED1520 models), a full-screen bar, and a 20-character line of the system font.
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "src/app/coldstart.h"
#include "src/lib/video/gfxlcd.h"
#include "src/lib/video/sed1520.h"
#include "support/ProgramFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class DisplayBoard {
public:
    DisplayBoard() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("qarvo_video_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file(kBuiltFont, folder_ / "fntd170.fnt",
                                   std::filesystem::copy_options::overwrite_existing);
        board::BoardConfig config;
        config.drives['A'] = folder_.string();
        board_ = std::make_unique<board::Board>();
        board::AssembleBoard(*board_, config);
        board_->Io().SetTracing(false);
        board::Board::SetCurrent(board_.get());
        board_->Run([this] {
            APP_ColdStart();
            GFX_Open();
            font_ = GFX_LoadFont("A:\\fntd170.fnt");
            GFX_SetFont(font_);
        });
    }
    ~DisplayBoard() {
        GFX_SetFont(nullptr);
        GFX_FreeFont(font_);
        board::Board::SetCurrent(nullptr);
        std::filesystem::remove_all(folder_);
    }
    board::Board& B() { return *board_; }
    bool HasFont() const { return font_ != nullptr; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<board::Board> board_;
    GfxFont* font_ = nullptr;
};

void BM_LcdUpdate(benchmark::State& state) {
    DisplayBoard display;
    display.B().Run([&] {
        for (auto _ : state) {
            LCD_Update();
        }
    });
    state.SetItemsProcessed(state.iterations() * 504);
    state.SetLabel("items = port writes");
}
BENCHMARK(BM_LcdUpdate);

void BM_FullScreenBar(benchmark::State& state) {
    DisplayBoard display;
    display.B().Run([&] {
        GFX_SetFill(4, 1);
        for (auto _ : state) {
            GFX_Bar(0, 0, 121, 31);
            benchmark::DoNotOptimize(LCD_FrameBuffer()[0]);
        }
    });
}
BENCHMARK(BM_FullScreenBar);

void BM_OutText20(benchmark::State& state) {
    DisplayBoard display;
    if (!display.HasFont()) {
        state.SkipWithError("the system font did not load");
        return;
    }
    display.B().Run([&] {
        for (auto _ : state) {
            GFX_OutTextXY(1, 1, "Qarvo: Sch\xF6ne Lieder");
            benchmark::DoNotOptimize(LCD_FrameBuffer()[0]);
        }
    });
    state.SetItemsProcessed(state.iterations() * 20);
    state.SetLabel("items = characters");
}
BENCHMARK(BM_OutText20);

} // namespace
