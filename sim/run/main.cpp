// qarvo: the jukebox firmware on its virtual board.
#include "sim/frontend/core/Session.h"
#include "sim/frontend/terminal/Terminal.h"
#include "sim/frontend/window/Window.h"
#include "sim/run/CommandLine.h"
#include "sim/run/ConsoleText.h"
#include "sim/run/FolderLock.h"
#include "sim/run/FrontEnd.h"
#include "sim/run/LiveReceiver.h"
#include "sim/run/Pacer.h"
#include "sim/run/Runner.h"
#include "sim/run/StandardDescriptors.h"
#include "sim/sound/LiveSound.h"

#include "board/devices/IrReceiver.h"
#include "board/devices/Vs1001.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// The label font of the window: the firmware's own on drive A:, else the one the build made
// next to the program.
std::vector<std::string> FontPaths(const sim::ProgramOptions& options) {
    std::vector<std::string> paths;
    if (auto a = options.run.board.drives.find('A'); a != options.run.board.drives.end()) {
        paths.push_back((std::filesystem::path(a->second) / "fntd170.fnt").string());
    }
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        paths.push_back((self.parent_path() / "fntd170.fnt").string());
    }
    return paths;
}

// One boot of a fresh board: the firmware run to its end with the front end and the sound.
int Boot(const sim::ProgramOptions& options, const sim::FrontEndChoice& choice, sim::Window* window,
         sim::LiveReceiver* live) {
    sim::Runner runner(options.run);
    if (std::string error; !runner.OpenOutputs(&error)) {
        std::fprintf(stderr, "qarvo: %s\n", error.c_str());
        return sim::kExitUsage;
    }
    if (!choice.note.empty()) {
        std::fprintf(stderr, "%s\n", choice.note.c_str());
    }
    board::Board& board = runner.Board();

    // The session takes what the person does; the pacer keeps the run to the wall clock (or
    // services the front end at fast pace). A headless run needs neither.
    sim::Session session(board);
    std::unique_ptr<sim::Pacer> pacer;
    if (choice.pace == sim::Pace::kRealTime || choice.ui != sim::Ui::kNone) {
        pacer = std::make_unique<sim::Pacer>(board, choice.pace);
        pacer->Add(&session);
        session.CatchInterrupt();
    }
    session.CatchTermination(!pacer);
    if (window != nullptr) {
        window->Attach(board, session);
        pacer->Add(window);
    }
    // A live receiver shines what it captures onto the board's, at the pace it comes.
    std::unique_ptr<sim::LiveReceiverFeed> feed;
    if (live != nullptr) {
        feed = std::make_unique<sim::LiveReceiverFeed>(
            *live, *board.Find<board::IrReceiver>(board::kIrReceiverName), *pacer);
        pacer->Add(feed.get());
    }
    std::unique_ptr<sim::Terminal> terminal;
    if (choice.ui == sim::Ui::kTerminal) {
        terminal = std::make_unique<sim::Terminal>(board, session);
        if (terminal->Start()) {
            pacer->Add(terminal.get());
        } else {
            terminal.reset();
        }
    }
    // Standard output closed (a pipe's reader gone): the jukebox switches off, the sound file
    // complete up to there.
    std::string outputClosed;
    if (!terminal) {
        sim::CopyConsoleToStdio(board.Con(), [&](int error) {
            outputClosed = std::string("standard output was closed (") + std::strerror(error) +
                           "): switching off";
            std::fprintf(stderr, "qarvo: %s\n", outputClosed.c_str());
            board.Events().At(board.Now(), "output closed", [&session] { session.SwitchOff(); });
        });
    }

    // Live sound goes with real-time pace.
    auto* decoder = board.Find<board::Vs1001>(board::kVs1001Name);
    std::unique_ptr<sim::LiveSound> sound;
    if (choice.liveSound && decoder != nullptr) {
        sound = std::make_unique<sim::LiveSound>();
        if (std::string error; !sound->Open(&error) && !sound->Retrying()) {
            std::fprintf(stderr, "qarvo: no sound device (%s); going on without sound\n",
                         error.c_str());
            session.SetSound(nullptr, "no sound device (" + error + ")");
            sound.reset();
        } else {
            if (!error.empty()) {
                std::fprintf(stderr,
                             "qarvo: no sound device (%s); going on without sound, trying "
                             "again every %lld s\n",
                             error.c_str(),
                             static_cast<long long>(sim::LiveSound::kRetryEvery.count() / 1000));
            }
            decoder->AddSink(sound.get());
            session.SetSound(sound.get(), {});
        }
    } else {
        session.SetSound(nullptr, choice.pace == sim::Pace::kFast ? "no live sound at fast pace"
                                                                  : "sound off (--no-sound)");
    }

    sim::RunResult result = runner.Run();
    if (window != nullptr) {
        window->Detach();
    }
    if (sound) {
        decoder->RemoveSink(sound.get());
    }
    if (terminal) {
        terminal->Stop(); // says why the run was stopped at once, if it was
    } else if (!session.ForcedStop().empty()) {
        std::fprintf(stderr, "%s\n", session.ForcedStop().c_str());
    }
    if (result.stop == board::StopReason::kTimeLimit) {
        std::fprintf(stderr, "qarvo: stopped at the time limit of %.3f s\n",
                     board::ToSeconds(result.endTime));
    } else if (result.stop == board::StopReason::kAborted) {
        std::fprintf(stderr, "qarvo: the firmware aborted\n");
    } else if (result.stop == board::StopReason::kFault) {
        std::fprintf(stderr, "qarvo: stopped by a board fault\n");
    }
    if (!outputClosed.empty() && result.exitStatus == 0) {
        return sim::kExitOutputFailed;
    }
    return result.exitStatus;
}

} // namespace

int main(int argc, char** argv) {
    // A standard descriptor closed by the caller (>&-) would be the next file opened, and the
    // console's text would go into it: each is opened on /dev/null first. A pipe whose reader
    // went away is an error of the write, not the end of the program.
    sim::OpenClosedStandardDescriptors();
    std::signal(SIGPIPE, SIG_IGN);
    sim::ProgramOptions options;
    if (int status = sim::ParseCommandLine(argc, argv, &options); status >= 0) {
        return status;
    }
    // One program on a program folder: two would write its settings over each other.
    sim::FolderLock lock;
    if (auto a = options.run.board.drives.find('A'); a != options.run.board.drives.end()) {
        if (std::string error; !lock.Take(a->second, &error)) {
            std::fprintf(stderr, "qarvo: %s\n", error.c_str());
            return sim::kExitUsage;
        }
    }
    const sim::FrontEndChoice choice =
        sim::ChooseFrontEnd(options.frontEnd, sim::TerminalAvailable());
    if (!choice.error.empty()) {
        std::fprintf(stderr, "qarvo: %s\n", choice.error.c_str());
        return sim::kExitUsage;
    }
    if (options.irDevice == "-" && choice.ui == sim::Ui::kTerminal) {
        std::fprintf(stderr, "qarvo: --ir - reads standard input, which the terminal reads for "
                             "its keys: pipe the text in (mode2 | qarvo --ir -) or name a FIFO\n");
        return sim::kExitUsage;
    }
    // The live receiver stays open across power cycles, like the window.
    std::unique_ptr<sim::LiveReceiver> live;
    if (!options.irDevice.empty()) {
        std::string error;
        live = sim::LiveReceiver::Open(options.irDevice, &error);
        if (!live) {
            std::fprintf(stderr, "qarvo: --ir %s\n", error.c_str());
            return sim::kExitUsage;
        }
    }
    // The window stays open across power cycles (F5); each boot gets a fresh board on the same
    // drives.
    std::unique_ptr<sim::Window> window;
    if (choice.ui == sim::Ui::kWindow) {
        sim::WindowOptions w;
        w.shotsDir = options.run.shotsDir;
        w.fontPaths = FontPaths(options);
        window = std::make_unique<sim::Window>(w);
        if (std::string error; !window->Open(&error)) {
            std::fprintf(stderr, "qarvo: --ui window: %s\n", error.c_str());
            return sim::kExitUsage;
        }
    }
    for (;;) {
        const int status = Boot(options, choice, window.get(), live.get());
        if (!window || !window->PowerCycleAsked()) {
            return status;
        }
        std::fprintf(stderr, "qarvo: power cycle: the board starts again\n");
    }
}
