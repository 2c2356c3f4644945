// A 30-minute album played to a WAV by the program, against mpg123 writing a WAV of the same
// files, timed side by side in one run: ten three-minute tracks at 128 kbit/s stereo made at
// bench time (tools/make_album.sh: sox and lame), once at 44.1 kHz and once at 32 kHz (which the
// program resamples to its WAV's 44.1 kHz). Each iteration runs both programs once, each writing
// a WAV file that does not exist yet (on ext4 a file truncated to nothing is written out to disk
// as it is closed, which would time the disk, not the program); the counters are the medians of
// the wall times, their ratio (qarvo / mpg123: at most 1 is the goal), the decoding threads qarvo
// used and its peak resident memory.
#include "board/sound/SoundPipeline.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs the program to its end with standard output and error thrown away.
Run Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.peakKiB = usage.ru_maxrss;
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

class Album {
public:
    explicit Album(int rate) {
        char name[] = "/tmp/qarvo_album_XXXXXX";
        if (mkdtemp(name) == nullptr) {
            return;
        }
        dir_ = name;
        ok_ = Spawn({std::string(QARVO_SOURCE_DIR) + "/tools/make_album.sh", dir_,
                     std::string(QARVO_BINARY_DIR) + "/fntd170.fnt", std::to_string(rate)})
                  .ok;
        if (ok_) {
            fs::copy(dir_ + "/A", dir_ + "/A.orig", fs::copy_options::recursive);
            for (const auto& e : fs::directory_iterator(dir_ + "/C/ALBUM")) {
                tracks_.push_back(e.path().string());
            }
            std::sort(tracks_.begin(), tracks_.end());
        }
    }
    ~Album() {
        if (!dir_.empty()) {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }
    bool Ok() const { return ok_; }

    Run Qarvo() const {
        // The settings are written back at switch-off: each run starts from the same A:.
        std::error_code ec;
        fs::remove_all(dir_ + "/A", ec);
        fs::copy(dir_ + "/A.orig", dir_ + "/A", fs::copy_options::recursive, ec);
        fs::remove(dir_ + "/qarvo.wav", ec);
        return Spawn({std::string(QARVO_BINARY_DIR) + "/qarvo", "--headless", "--drive",
                      "A=" + dir_ + "/A", "--drive", "C=" + dir_ + "/C", "--script",
                      dir_ + "/album.script", "--until", "2000", "--wav", dir_ + "/qarvo.wav"});
    }
    Run Mpg123() const {
        std::error_code ec;
        fs::remove(dir_ + "/mpg123.wav", ec);
        std::vector<std::string> args = {"mpg123", "-q", "-w", dir_ + "/mpg123.wav"};
        args.insert(args.end(), tracks_.begin(), tracks_.end());
        return Spawn(args);
    }

private:
    std::string dir_;
    bool ok_ = false;
    std::vector<std::string> tracks_;
};

const Album& AlbumAt(int rate) {
    static std::map<int, Album> albums;
    return albums.try_emplace(rate, rate).first->second;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_AlbumToWavAgainstMpg123(benchmark::State& state) {
    const Album& album = AlbumAt(static_cast<int>(state.range(0)));
    if (!album.Ok()) {
        state.SkipWithError("the album could not be made (sox, lame?)");
        return;
    }
    std::vector<double> qarvo, mpg123;
    long peak = 0;
    for (auto _ : state) {
        const Run q = album.Qarvo();
        const Run m = album.Mpg123();
        if (!q.ok || !m.ok) {
            state.SkipWithError(!q.ok ? "qarvo failed" : "mpg123 failed (installed?)");
            return;
        }
        qarvo.push_back(q.seconds);
        mpg123.push_back(m.seconds);
        peak = std::max(peak, q.peakKiB);
        state.SetIterationTime(q.seconds);
    }
    state.counters["qarvo_s"] = Median(qarvo);
    state.counters["mpg123_s"] = Median(mpg123);
    state.counters["ratio"] = Median(qarvo) / Median(mpg123);
    state.counters["threads"] = board::SoundPipeline::MachineThreads();
    state.counters["qarvo_peak_MiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_AlbumToWavAgainstMpg123)
    ->ArgName("rate")
    ->Arg(44100)
    ->Arg(32000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
