// How far behind the board the sound reaches an ordered sink (the audio device's place) at the
// real-time pace, with the decoding on the board's own thread and with the threads a real-time
// run gets by default: the album of tools/make_album.sh (three-minute tracks at 128 kbit/s)
// played at start, from its third second of virtual time to its ninth. A block is due at the wall
// time its end has played in virtual time; the counters are the milliseconds it came later than the
// earliest block did (the pace's own jitter included): median, 99th percentile and most. The
// threads counter is the decoding threads of the run.
#include "board/devices/Vs1001.h"
#include "sim/run/Pacer.h"
#include "sim/run/Runner.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

class Recorder : public board::SoundSink {
public:
    static constexpr double kFrom = 3;
    void Play(const board::SoundBlock& block) override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const double end = board::ToSeconds(block.start) +
                           static_cast<double>(block.frames) / static_cast<double>(block.rate);
        if (end < kFrom) {
            return; // the boot's pace may start afresh: counted from a steady run on
        }
        std::lock_guard lock(mutex_);
        late_.push_back(std::chrono::duration<double>(now).count() - end);
    }
    // Milliseconds each block came after the earliest one, in order.
    std::vector<double> Late() {
        std::lock_guard lock(mutex_);
        std::vector<double> v = late_;
        const double least = v.empty() ? 0 : *std::min_element(v.begin(), v.end());
        for (double& x : v) {
            x = 1000 * (x - least);
        }
        std::sort(v.begin(), v.end());
        return v;
    }

private:
    std::mutex mutex_;
    std::vector<double> late_;
};

bool MakeAlbum(const std::string& dir) {
    std::vector<std::string> args = {std::string(QARVO_SOURCE_DIR) + "/tools/make_album.sh", dir,
                                     std::string(QARVO_BINARY_DIR) + "/fntd170.fnt"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_LiveSoundBehindTheBoard(benchmark::State& state) {
    char name[] = "/tmp/qarvo_live_XXXXXX";
    if (mkdtemp(name) == nullptr || !MakeAlbum(name)) {
        state.SkipWithError("the album could not be made (sox, lame?)");
        return;
    }
    const std::string dir = name;
    const int threads = static_cast<int>(state.range(0));
    std::vector<double> late;
    for (auto _ : state) {
        sim::RunOptions options;
        options.board.drives['A'] = dir + "/A";
        options.board.drives['C'] = dir + "/C";
        options.soundThreads = threads;
        options.untilSeconds = 9;
        options.recordServices = false;
        sim::Runner runner(options);
        Recorder recorder;
        sim::Pacer pacer(runner.Board(), sim::Pace::kRealTime);
        auto* decoder = runner.Board().Find<board::Vs1001>(board::kVs1001Name);
        decoder->AddSink(&recorder);
        runner.Run();
        decoder->RemoveSink(&recorder);
        late = recorder.Late();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (late.empty()) {
        state.SkipWithError("no sound was played");
        return;
    }
    state.counters["threads"] = threads;
    state.counters["blocks"] = static_cast<double>(late.size());
    state.counters["median_ms"] = late[late.size() / 2];
    state.counters["p99_ms"] = late[late.size() * 99 / 100];
    state.counters["most_ms"] = late.back();
}
BENCHMARK(BM_LiveSoundBehindTheBoard)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Arg(14)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
