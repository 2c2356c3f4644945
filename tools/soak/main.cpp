// qarvo_soak: a day of play on the virtual board (see Soak.h), with its figures and a verdict.
//   qarvo_soak [--hours 24] [--seed 1] [--tracks 200] [--folder DIR] [--clips DIR] [--font FILE]
// Exit status 0 when the jukebox lasted: a normal end, no board fault, the settings written and
// readable, the far heap back at its level after start-up, the host's memory after the last
// hour within 4 MiB of the first.
#include "Soak.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    soak::Options options;
    options.clips = QARVO_SOURCE_DIR "/tests/fixtures/mp3";
    options.font = QARVO_BINARY_DIR "/fntd170.fnt";
    std::error_code ec; // a TMPDIR that names no folder: /tmp
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    options.folder = ((ec ? std::filesystem::path("/tmp") : temp) / "qarvo-soak").string();
    CLI::App app{"A day of play on the virtual board"};
    app.add_option("--hours", options.hours, "virtual hours of play")->check(CLI::PositiveNumber);
    app.add_option("--seed", options.seed, "seed of the presses and of the tracks' lengths");
    app.add_option("--tracks", options.tracks, "tracks on the disk")->check(CLI::Range(5, 250));
    app.add_option("--gap", options.meanGap, "mean seconds between presses")
        ->check(CLI::PositiveNumber);
    app.add_option("--folder", options.folder, "work folder for the disk (laid afresh)");
    app.add_option("--clips", options.clips, "folder of MP3 clips the tracks are made of");
    app.add_option("--font", options.font, "the LCD font");
    CLI11_PARSE(app, argc, argv);
    options.progress = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    soak::Report report;
    std::string error;
    if (!soak::Run(options, &report, &error)) {
        std::fprintf(stderr, "qarvo_soak: %s\n", error.c_str());
        return 2;
    }
    std::printf("%s", soak::Describe(report).c_str());
    bool ok = report.result.exitStatus == 0 && report.faults.empty() && report.settingsWritten &&
              report.settingsReadable && report.farHeapBeforeEnd == report.farHeapAtStart;
    if (report.hourly.size() >= 2) {
        ok = ok && report.hourly.back().rssKiB - report.hourly.front().rssKiB < 4096;
    }
    std::printf("%s\n", ok ? "the jukebox lasted" : "FAILED");
    return ok ? 0 : 1;
}
