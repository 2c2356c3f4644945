// The window's cost of one change of the glass, host side: the glass drawn at the window's zoom
// (the colours of the duty made once, or anew when the duty moved) and put into the window's
// picture. The window redraws at most 25 times a second, so a glass change costs
// 25 x this at most per second of a playing track.
#include "board/BoardConfig.h"
#include "sim/frontend/core/Pictures.h"
#include "sim/frontend/core/WindowCanvas.h"
#include "sim/frontend/core/WindowLayout.h"
#include "support/LcdBus.h"

#include <benchmark/benchmark.h>

namespace {

// An LCD with a pattern on every page and the backlight at the given counts.
struct Glass {
    board::Board board;
    Glass(uint16_t on, uint16_t off) {
        board::AssembleBoard(board, board::BoardConfig{});
        EnableLcdBus(board);
        SwitchOnLcd(board);
        for (int x = 0; x < board::LcdModule::kWidth; ++x) {
            const bool left = x < board::Sed1520::kSegments;
            for (int page = 0; page < 4; ++page) {
                board.OutByte(left ? kLeftCommand : kRightCommand,
                              static_cast<uint8_t>(board::Sed1520::kSetPage + page));
                board.OutByte(left ? kLeftCommand : kRightCommand,
                              static_cast<uint8_t>(left ? x : x - board::Sed1520::kSegments));
                board.OutByte(left ? kLeftData : kRightData,
                              static_cast<uint8_t>((x * 37 + page * 91) ^ 0x5A));
            }
        }
        CallWith(board, 0xA1, 0x85, 0, 3, on);
        CallWith(board, 0xA1, 0x8B, 0, 1, off);
        CallWith(board, 0xA1, 0x86);
    }
    const board::LcdModule& Lcd() { return *sim::FindLcd(board); }
};

// A glass change at the same duty (a playing track's clock): the palette is kept.
void BM_GlassAtZoom4(benchmark::State& state) {
    Glass glass(1250, 10);
    sim::GlassImage image;
    for (auto _ : state) {
        sim::RenderGlass(glass.Lcd(), sim::kDefaultZoom, &image);
        benchmark::DoNotOptimize(image.rgba.data());
    }
}
BENCHMARK(BM_GlassAtZoom4);

// The duty moving at every change (the dimmer fading): the palette made anew each time.
void BM_GlassAtZoom4NewDuty(benchmark::State& state) {
    Glass bright(1250, 10), dim(100, 1150);
    sim::GlassImage image;
    bool which = false;
    for (auto _ : state) {
        sim::RenderGlass((which = !which) ? bright.Lcd() : dim.Lcd(), sim::kDefaultZoom, &image);
        benchmark::DoNotOptimize(image.rgba.data());
    }
}
BENCHMARK(BM_GlassAtZoom4NewDuty);

// The glass drawn and put into the window's picture at the default size, as one redraw does.
void BM_GlassIntoTheWindow(benchmark::State& state) {
    Glass glass(1250, 10);
    const sim::WindowSize size = sim::WindowSizeFor(sim::kDefaultZoom, true);
    const sim::WindowLayout layout = sim::LayOutWindow(size.width, size.height, true);
    sim::WindowCanvas canvas;
    canvas.Resize(size.width, size.height);
    sim::GlassImage image;
    for (auto _ : state) {
        sim::RenderGlass(glass.Lcd(), layout.zoom, &image);
        canvas.Blit(image, layout.glass.x, layout.glass.y);
        benchmark::DoNotOptimize(canvas.Pixels());
    }
}
BENCHMARK(BM_GlassIntoTheWindow);

} // namespace
