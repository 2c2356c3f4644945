// The audio path's host cost per virtual second of a 128 kbit/s stream: ring, DMA channel 0 and
// the VS1001 model without a sound sink (the decoder consumes at the real pace but decodes
// nothing) and with the WAV sink (libmpg123 decoding, then the file), against libmpg123 alone
// decoding the same frames in the same run. Each iteration is one virtual second; the counter
// virtual_s_per_host_s is its rate.
//
// The stream: the 1-second 128 kbit/s clip's frames, repeated to fill a ring of whole frames just
// under 64 KB in board memory, sent in chunks of 2048 bytes, each started from the DMA-complete
// interrupt as the stream buffer does.
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "board/devices/Vs1001.h"
#include "board/peripherals/ChipSelects.h"
#include "board/peripherals/Pio.h"
#include "sim/sound/WavSink.h"
#include "src/app/coldstart.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The clip's frames (past its ID3v2 tag and info frame) repeated into a whole number of frames
// up to 65535 bytes.
std::vector<uint8_t> Stream128k() {
    std::ifstream in(std::string(QARVO_SOURCE_DIR) + "/tests/fixtures/mp3/mpeg1_128k.mp3",
                     std::ios::binary);
    std::vector<uint8_t> file(std::istreambuf_iterator<char>(in), {});
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 0;
    if (file.size() > 10 && std::memcmp(file.data(), "ID3", 3) == 0) {
        at = 10 + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]);
    }
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const uint32_t h = (file[at] << 24) | (file[at + 1] << 16) | (file[at + 2] << 8);
        const int padding = (h >> 9) & 1;
        const size_t length = 144 * 128000 / 44100 + padding;
        if (at + length > file.size()) {
            break;
        }
        frames.emplace_back(file.begin() + static_cast<ptrdiff_t>(at),
                            file.begin() + static_cast<ptrdiff_t>(at + length));
        at += length;
    }
    std::vector<uint8_t> out;
    for (size_t i = 1; !frames.empty(); i = i % (frames.size() - 1) + 1) { // skip the info frame
        if (out.size() + frames[i].size() > 65535) {
            break;
        }
        out.insert(out.end(), frames[i].begin(), frames[i].end());
    }
    return out;
}

struct AudioBoard {
    board::Board board;
    board::Vs1001* vs = nullptr;
    uint32_t ring = 0;
    uint32_t size = 0;
    uint32_t read = 0;
    static AudioBoard* current;

    explicit AudioBoard(const std::vector<uint8_t>& stream) {
        board::AssembleBoard(board, board::BoardConfig{});
        board::Board::SetCurrent(&board);
        board.Run([] { APP_ColdStart(); });
        current = this;
        board.Io().SetTracing(false);
        board.SetServiceRecording(false);
        board.Find<board::Pio>(board::kPioName)->SetRecording(false);
        auto* cs = board.Find<board::ChipSelects>(board::kChipSelectsName);
        cs->SetBusEnabled(true);
        cs->EnableLines(1u << 1);
        vs = board.Find<board::Vs1001>(board::kVs1001Name);
        size = static_cast<uint32_t>(stream.size());
        ring = board.Ram().Allocate(size);
        std::memcpy(board.Ram().Data() + ring, stream.data(), size);
        board.SetVector(0x0A, &AudioBoard::ChunkDone);
        SendChunk();
    }
    ~AudioBoard() { board::Board::SetCurrent(nullptr); }

    void SendChunk() {
        const uint32_t n = std::min<uint32_t>(2048, size - read);
        const uint32_t src = ring + read;
        board.OutWord(0xFFCA, 0x0004);
        board.OutWord(0xFFC0, static_cast<uint16_t>(src));
        board.OutWord(0xFFC2, static_cast<uint16_t>(src >> 16));
        board.OutWord(0xFFC4, board::Vs1001::kDataPort);
        board.OutWord(0xFFC6, 0);
        board.OutWord(0xFFC8, static_cast<uint16_t>(n));
        board.OutWord(0xFFCA, 0x1780 | 0x0006);
        read = (read + n) % size;
    }
    static void ChunkDone() {
        current->SendChunk();
        board::Board::DefaultHandler();
    }
};
AudioBoard* AudioBoard::current = nullptr;

void RunSeconds(benchmark::State& state, AudioBoard& a) {
    a.board.Run([&] {
        for (auto _ : state) {
            a.board.Advance(board::kSecond);
        }
    });
    state.counters["virtual_s_per_host_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(a.vs->FramesDecoded()),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_StreamThroughDmaAndDecoderNoSink(benchmark::State& state) {
    AudioBoard a(Stream128k());
    RunSeconds(state, a);
}
BENCHMARK(BM_StreamThroughDmaAndDecoderNoSink)->Unit(benchmark::kMicrosecond);

void BM_StreamThroughDmaAndDecoderWavSink(benchmark::State& state) {
    AudioBoard a(Stream128k());
    sim::WavSink wav;
    std::string error;
    const std::string path = "/tmp/qarvo_audio_bench.wav";
    if (!wav.Open(path, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    a.vs->AddSink(&wav);
    RunSeconds(state, a);
    a.vs->RemoveSink(&wav);
    wav.Close(&error);
    std::remove(path.c_str());
}
BENCHMARK(BM_StreamThroughDmaAndDecoderWavSink)->Unit(benchmark::kMicrosecond);

// libmpg123 alone, pinned as the model pins it, on the same frames: one virtual second of them
// (38.28 frames, so 1000 frames make 26.1 s) per iteration.
void BM_Mpg123AloneSameStream(benchmark::State& state) {
    const std::vector<uint8_t> stream = Stream128k();
    board::Mpg123Handle h = board::OpenPinnedMpg123();
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= stream.size();) {
        starts.push_back(i);
        i += 144 * 128000 / 44100 + ((stream[i + 2] >> 1) & 1);
    }
    double frames = 0;
    for (auto _ : state) {
        // 44100 / 1152 frames a second: carry the fraction over.
        const double target = frames + 44100.0 / 1152;
        for (; frames < target; frames += 1) {
            const size_t k = static_cast<size_t>(frames) % starts.size();
            const size_t end = k + 1 < starts.size() ? starts[k + 1] : stream.size();
            mpg123_feed(h.get(), stream.data() + starts[k], end - starts[k]);
            off_t num = 0;
            unsigned char* audio = nullptr;
            size_t bytes = 0;
            int r = MPG123_OK;
            do {
                r = mpg123_decode_frame(h.get(), &num, &audio, &bytes);
                benchmark::DoNotOptimize(audio);
            } while (r == MPG123_OK || r == MPG123_NEW_FORMAT);
        }
    }
    state.counters["virtual_s_per_host_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mpg123AloneSameStream)->Unit(benchmark::kMicrosecond);

} // namespace
