// qarvo: the jukebox firmware on its virtual board.
#include "Runner.h"
#include "Terminal.h"

#include "../board/peripherals/Pio.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

bool ParseWord(const std::string& text, uint16_t* out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != '\0' || v > 0xFFFF) {
        return false;
    }
    *out = static_cast<uint16_t>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"qarvo: the Qarvo MP3 jukebox firmware, running on its virtual board"};
    app.allow_extras(false);

    std::vector<std::string> drives;
    bool headless = false;
    double until = -1;
    std::string scriptPath, consolePath, shotsDir, bios, loader, chipId, features;
    uint32_t ram = 0;
    CLI::Option* ramOption = nullptr;
    std::vector<std::string> firmwareArgs;

    app.add_option("--drive", drives, "map a drive to a host folder, LETTER=DIR (A: is required)")
        ->type_name("A=DIR");
    app.add_flag("--headless", headless, "run as fast as possible, without the terminal");
    app.add_option("--until", until, "stop after this many seconds of virtual time")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--script", scriptPath, "script of waits and inputs (headless)")
        ->check(CLI::ExistingFile);
    app.add_option("--console", consolePath, "write the console text to this file");
    std::string vcdPath;
    app.add_option("--vcd", vcdPath, "write the PIO pins' activity to this file (VCD)");
    app.add_option("--shots", shotsDir, "folder for the script's LCD pictures (NAME.png, NAME.txt)")
        ->type_name("DIR");
    app.add_option("--bios", bios, "BIOS version the board reports, e.g. 0x0105");
    app.add_option("--loader", loader, "bootstrap loader version the board reports, e.g. 0x0208");
    app.add_option("--chip-id", chipId, "chip identity the board reports (0x013C is an SC12)");
    app.add_option("--features", features, "BIOS feature words AX,BX,DX, e.g. 0x1,0x0,0x27");
    ramOption = app.add_option("--ram", ram, "far heap available to the firmware, in bytes");
    app.add_option("args", firmwareArgs, "arguments for the firmware (after --)");

    CLI11_PARSE(app, argc, argv);

    sim::RunOptions options;
    for (const std::string& d : drives) {
        if (d.size() < 3 || d[1] != '=' || !std::isalpha(static_cast<unsigned char>(d[0]))) {
            std::fprintf(stderr, "qarvo: --drive wants LETTER=DIR, not '%s'\n", d.c_str());
            return 2;
        }
        std::string dir = d.substr(2);
        if (!std::filesystem::is_directory(dir)) {
            std::fprintf(stderr, "qarvo: %s is no folder\n", dir.c_str());
            return 2;
        }
        options.board.drives[static_cast<char>(std::toupper(d[0]))] = dir;
    }
    if (options.board.drives.count('A') == 0) {
        std::fprintf(stderr, "qarvo: drive A: is required (--drive A=DIR, the program's folder)\n");
        return 2;
    }
    auto word = [](const std::string& text, const char* what, uint16_t* out) {
        if (!text.empty() && !ParseWord(text, out)) {
            std::fprintf(stderr, "qarvo: %s wants a 16-bit number, not '%s'\n", what, text.c_str());
            return false;
        }
        return true;
    };
    if (!word(bios, "--bios", &options.board.biosVersion) ||
        !word(loader, "--loader", &options.board.loaderVersion) ||
        !word(chipId, "--chip-id", &options.board.chipId)) {
        return 2;
    }
    if (!features.empty()) {
        std::string parts[3];
        int n = 0;
        for (char c : features) {
            if (c == ',') {
                if (++n > 2) {
                    break;
                }
            } else {
                parts[n] += c;
            }
        }
        if (n != 2 || !ParseWord(parts[0], &options.board.featuresAx) ||
            !ParseWord(parts[1], &options.board.featuresBx) ||
            !ParseWord(parts[2], &options.board.featuresDx)) {
            std::fprintf(stderr, "qarvo: --features wants AX,BX,DX, not '%s'\n", features.c_str());
            return 2;
        }
    }
    // Any limit given counts, 0 included (a firmware without far memory).
    if (ramOption->count() > 0) {
        options.board.ramBytes = ram;
    }
    if (!scriptPath.empty()) {
        std::string error;
        if (!sim::LoadScript(scriptPath, &options.script, &error)) {
            std::fprintf(stderr, "qarvo: %s: %s\n", scriptPath.c_str(), error.c_str());
            return 2;
        }
    }
    options.untilSeconds = until;
    options.consoleFile = consolePath;
    options.recordPins = !vcdPath.empty();
    options.recordServices = false;
    if (!shotsDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(shotsDir, ec);
        if (!std::filesystem::is_directory(shotsDir)) {
            std::fprintf(stderr, "qarvo: cannot make the shots folder %s\n", shotsDir.c_str());
            return 2;
        }
    }
    options.shotsDir = shotsDir;
    options.args = firmwareArgs;

    sim::Runner runner(options);
    // In a terminal the front end shows the LCD and the console; otherwise (or with
    // --headless) the console text goes to standard output and the run is as fast as possible.
    std::unique_ptr<sim::Terminal> terminal;
    if (!headless && sim::TerminalAvailable()) {
        terminal = std::make_unique<sim::Terminal>(runner.Board());
        if (!terminal->Start()) {
            terminal.reset();
        }
    }
    if (!terminal) {
        runner.Board().Con().AddObserver([](const board::Console::Piece& p) {
            std::FILE* to = p.stream == board::Console::kErr ? stderr : stdout;
            std::fwrite(p.text.data(), 1, p.text.size(), to);
            std::fflush(to);
        });
    }
    sim::RunResult result = runner.Run();
    if (terminal) {
        terminal->Stop();
    }
    if (!vcdPath.empty()) {
        const auto* pio = runner.Board().Find<board::Pio>(board::kPioName);
        std::FILE* vcd = std::fopen(vcdPath.c_str(), "wb");
        if (pio == nullptr || vcd == nullptr) {
            std::fprintf(stderr, "qarvo: cannot write %s\n", vcdPath.c_str());
        } else {
            const std::string text = pio->Vcd(runner.Board().Now());
            std::fwrite(text.data(), 1, text.size(), vcd);
            std::fclose(vcd);
        }
    }
    if (result.stop == board::StopReason::kTimeLimit) {
        std::fprintf(stderr, "qarvo: stopped at the time limit of %.3f s\n", until);
    } else if (result.stop == board::StopReason::kAborted) {
        std::fprintf(stderr, "qarvo: the firmware aborted\n");
    } else if (result.stop == board::StopReason::kFault) {
        std::fprintf(stderr, "qarvo: stopped by a board fault\n");
    }
    return result.exitStatus;
}
