// Boots the firmware on a fresh board and runs it: the core of the qarvo program, also used as
// a library by the system tests and benchmarks, so that they run what users run.
#pragma once

#include "board/Board.h"
#include "board/BoardConfig.h"
#include "sim/run/Script.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sim {

class WavSink;

struct RunOptions {
    board::BoardConfig board;
    // The firmware's own path (its argv[0]) and the arguments after it.
    std::string programPath = "A:\\QARVO.EXE";
    std::vector<std::string> args;
    Script script;
    // Stop after this much virtual time (negative: no limit).
    double untilSeconds = -1;
    // The console text, byte for byte, as it is written.
    std::string consoleFile;
    // Keep the bus trace of every port access (tests that assert on it). A long run with it
    // grows without bound, so the program leaves it off.
    bool traceBus = false;
    // Keep the record of every service call (tests assert on it; the program leaves it off, as
    // it grows with every sleep and tick).
    bool recordServices = true;
    // The PIO pins' activity as a VCD waveform (empty: none).
    std::string vcdFile;
    // Everything the decoder plays, as a WAV file of 16-bit stereo at 44100 Hz (empty: none).
    std::string wavFile;
    // Threads that decode the decoder's sound for its sinks (0: the board's own thread, as the
    // frames play; see SoundPipeline). The same sound whatever the number.
    int soundThreads = 0;
    // Where the script's LCD pictures go (empty: the current folder).
    std::string shotsDir;
};

// Exit statuses of the program besides the firmware's own return value.
constexpr int kExitTimeLimit = 124;
constexpr int kExitAborted = 134;
constexpr int kExitBoardFault = 70;
// An output file (console, waveform, pictures) could not be written, after a run that would
// otherwise have ended with 0.
constexpr int kExitOutputFailed = 74;

struct RunResult {
    board::StopReason stop = board::StopReason::kReturned;
    int firmwareReturn = 0; // its return value or exit status (kReturned, kExited)
    int exitStatus = 0;     // what the program exits with
    board::Time endTime = 0;
    // Whether an output file could not be written (each failure reported on the error stream).
    bool outputFailed = false;
};

class Runner {
public:
    explicit Runner(RunOptions options);
    ~Runner();

    board::Board& Board() { return *board_; }
    const RunOptions& Options() const { return options_; }

    // Called on the assembled board before the firmware starts (front ends, tests).
    void OnBoot(std::function<void(board::Board&)> hook) { bootHooks_.push_back(std::move(hook)); }

    // Opens the output files (console text, waveform) before the run, so that one that cannot
    // be made is refused before the firmware starts; false with the reason in *error. Run()
    // opens them itself when this was not called.
    bool OpenOutputs(std::string* error);

    RunResult Run();

    // Shortcuts for tests.
    std::string ConsoleText() const { return board_->Con().All(); }
    std::string ConsoleOut() const { return board_->Con().Text(board::Console::kOut); }
    // The script's pictures written so far, by name.
    const std::vector<std::string>& ShotsTaken() const { return shotsTaken_; }

private:
    void ScheduleScript();
    void Shoot(const ScriptStep& step);
    // Writes the waveform and closes the outputs; false (reported) if one failed.
    bool CloseOutputs();

    RunOptions options_;
    std::unique_ptr<board::Board> board_;
    std::vector<std::function<void(board::Board&)>> bootHooks_;
    bool outputsOpen_ = false;
    std::FILE* consoleLog_ = nullptr;
    std::FILE* vcd_ = nullptr;
    std::unique_ptr<WavSink> wav_;
    bool outputFailed_ = false;
    std::vector<std::string> shotsTaken_;
    std::set<int> shotLines_;
};

} // namespace sim
