// MPEG_Parse runs on every pass of the player loop, on the header word read from the decoder.
#include "src/lib/audio/mpeg.h"

#include <benchmark/benchmark.h>

static void BM_MpegParse(benchmark::State& state) {
    // A mix the player meets: MPEG-1, MPEG-2 and MPEG-2.5 Layer III, with and without padding
    // and CRC, and one word that fails the validity test.
    const uint32_t words[8] = {0xFFFB9064, 0xFFFB9264, 0xFFFA9064, 0xFFF39064,
                               0xFFE39064, 0xFFFBE4C4, 0xFFF3E0C0, 0xFFFB9C64};
    MPEG_INFO info;
    unsigned i = 0;
    for (auto _ : state) {
        bool ok = MPEG_Parse(words[i++ & 7], info);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(info);
    }
}
BENCHMARK(BM_MpegParse);

static void BM_MpegInfoString(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(MPEG_InfoString(0xFFFA9064));
    }
}
BENCHMARK(BM_MpegInfoString);
