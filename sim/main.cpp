// qarvo: the jukebox firmware on its virtual board.
#include "CommandLine.h"
#include "ConsoleText.h"
#include "LiveSound.h"
#include "Runner.h"
#include "Terminal.h"

#include "../board/devices/Vs1001.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    sim::ProgramOptions options;
    if (int status = sim::ParseCommandLine(argc, argv, &options); status >= 0) {
        return status;
    }
    sim::Runner runner(options.run);
    if (std::string error; !runner.OpenOutputs(&error)) {
        std::fprintf(stderr, "qarvo: %s\n", error.c_str());
        return sim::kExitUsage;
    }

    // In a terminal the front end shows the LCD and the console; otherwise (or with
    // --headless) the console text goes to standard output and the run is as fast as possible.
    std::unique_ptr<sim::Terminal> terminal;
    if (!options.headless && sim::TerminalAvailable()) {
        terminal = std::make_unique<sim::Terminal>(runner.Board());
        if (!terminal->Start()) {
            terminal.reset();
        }
    }
    if (!terminal) {
        sim::CopyConsoleToStdio(runner.Board().Con());
    }
    // Live sound goes with the terminal's real-time pace.
    auto* decoder = runner.Board().Find<board::Vs1001>(board::kVs1001Name);
    std::unique_ptr<sim::LiveSound> sound;
    if (terminal && !options.noSound && decoder != nullptr) {
        sound = std::make_unique<sim::LiveSound>();
        if (std::string error; !sound->Open(&error)) {
            std::fprintf(stderr, "qarvo: no sound device (%s); going on without sound\n",
                         error.c_str());
            sound.reset();
        } else {
            decoder->AddSink(sound.get());
        }
    }
    sim::RunResult result = runner.Run();
    if (sound) {
        decoder->RemoveSink(sound.get());
    }
    if (terminal) {
        terminal->Stop();
    }
    if (result.stop == board::StopReason::kTimeLimit) {
        std::fprintf(stderr, "qarvo: stopped at the time limit of %.3f s\n",
                     board::ToSeconds(result.endTime));
    } else if (result.stop == board::StopReason::kAborted) {
        std::fprintf(stderr, "qarvo: the firmware aborted\n");
    } else if (result.stop == board::StopReason::kFault) {
        std::fprintf(stderr, "qarvo: stopped by a board fault\n");
    }
    return result.exitStatus;
}
