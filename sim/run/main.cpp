// qarvo: the jukebox firmware on its virtual board.
#include "sim/frontend/core/Controller.h"
#include "sim/frontend/core/Session.h"
#include "sim/frontend/core/Shell.h"
#include "sim/frontend/terminal/Terminal.h"
#include "sim/frontend/web/WebShell.h"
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

// Exit status of a run ended by Ctrl-C, as a shell gives a program SIGINT ended.
constexpr int kExitInterrupted = 130;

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

// The shell of the front end asked for (null for none).
std::unique_ptr<sim::Shell> MakeShell(sim::Ui ui, const sim::ProgramOptions& options) {
    switch (ui) {
    case sim::Ui::kTerminal:
        return std::make_unique<sim::Terminal>();
    case sim::Ui::kWindow: {
        sim::WindowOptions w;
        w.fontPaths = FontPaths(options);
        return std::make_unique<sim::Window>(w);
    }
    case sim::Ui::kWeb:
        return std::make_unique<sim::WebShell>(options.listen);
    case sim::Ui::kNone:
        break;
    }
    return nullptr;
}

// What a message for the person goes to: the shell's notices, else the error stream.
void Say(sim::Controller* controller, const std::string& text) {
    if (controller != nullptr) {
        controller->Notice(text);
    } else {
        std::fprintf(stderr, "qarvo: %s\n", text.c_str());
    }
}

struct Booted {
    sim::RunResult result;
    bool interrupted = false; // Ctrl-C
    bool ended = false;       // SIGTERM or SIGHUP, or standard output closed: the program ends
};

// One boot of a fresh board: the firmware run to its end with the front end and the sound.
Booted Boot(const sim::ProgramOptions& options, const sim::FrontEndChoice& choice,
            sim::Controller* controller, sim::Shell* shell, sim::LiveReceiver* live) {
    Booted booted;
    sim::Runner runner(options.run);
    if (std::string error; !runner.OpenOutputs(&error)) {
        std::fprintf(stderr, "qarvo: %s\n", error.c_str());
        booted.result.exitStatus = sim::kExitUsage;
        return booted;
    }
    static bool noted = false;
    if (!choice.note.empty() && !noted) {
        std::fprintf(stderr, "%s\n", choice.note.c_str());
        noted = true;
    }
    board::Board& board = runner.Board();

    // The session takes what the person does; the pacer keeps the run to the wall clock (or
    // services the front end at fast pace). A headless run needs neither.
    sim::Session session(board);
    std::unique_ptr<sim::Pacer> pacer;
    if (choice.pace == sim::Pace::kRealTime || shell != nullptr) {
        pacer = std::make_unique<sim::Pacer>(board, choice.pace);
        pacer->Add(&session);
        session.CatchInterrupt();
    }
    session.CatchTermination(!pacer);
    if (controller != nullptr) {
        controller->Attach(board, session);
        pacer->Add(controller);
        pacer->Add(shell);
    }
    // The console text on standard output, unless the terminal shows it. Standard output
    // closed (a pipe's reader gone): the jukebox switches off, the sound file complete up to
    // there.
    std::string outputClosed;
    if (shell == nullptr || !shell->HoldsErrorStream()) {
        sim::CopyConsoleToStdio(board.Con(), [&](int error) {
            outputClosed = std::string("standard output was closed (") + std::strerror(error) +
                           "): switching off";
            std::fprintf(stderr, "qarvo: %s\n", outputClosed.c_str());
            board.Events().At(board.Now(), "output closed", [&session] { session.SwitchOff(); });
        });
    }
    // A live receiver shines what it captures onto the board's, at the pace it comes.
    std::unique_ptr<sim::LiveReceiverFeed> feed;
    if (live != nullptr) {
        sim::LiveReceiverFeed::Say say;
        if (controller != nullptr) {
            say = [controller](const std::string& text) { controller->Notice("qarvo: " + text); };
        }
        feed = std::make_unique<sim::LiveReceiverFeed>(
            *live, *board.Find<board::IrReceiver>(board::kIrReceiverName), *pacer, say);
        pacer->Add(feed.get());
    }

    // Live sound goes with real-time pace. With a front end its state shows there (the status
    // and a notice as it changes), not as lines left behind on the error stream.
    auto* decoder = board.Find<board::Vs1001>(board::kVs1001Name);
    std::unique_ptr<sim::LiveSound> sound;
    if (choice.liveSound && decoder != nullptr) {
        sound = std::make_unique<sim::LiveSound>();
        if (std::string error; !sound->Open(&error) && !sound->Retrying()) {
            Say(controller, "no sound device (" + error + "); going on without sound");
            session.SetSound(nullptr, "no sound device (" + error + ")");
            sound.reset();
        } else {
            if (!error.empty() && controller == nullptr) {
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

    booted.result = runner.Run();
    booted.interrupted = session.Interrupted();
    booted.ended = session.Terminated() || !outputClosed.empty();
    if (controller != nullptr) {
        controller->Detach();
        pacer->Remove(shell);
    }
    if (sound) {
        decoder->RemoveSink(sound.get());
    }
    if (!session.ForcedStop().empty() &&
        !(controller != nullptr && controller->PowerCycleAsked())) {
        std::fprintf(stderr, "%s\n", session.ForcedStop().c_str());
    }
    const sim::RunResult& result = booted.result;
    if (result.stop == board::StopReason::kTimeLimit) {
        std::fprintf(stderr, "qarvo: stopped at the time limit of %.3f s\n",
                     board::ToSeconds(result.endTime));
    } else if (result.stop == board::StopReason::kAborted) {
        std::fprintf(stderr, "qarvo: the firmware aborted\n");
    } else if (result.stop == board::StopReason::kFault) {
        std::fprintf(stderr, "qarvo: stopped by a board fault\n");
    }
    if (!outputClosed.empty() && result.exitStatus == 0) {
        booted.result.exitStatus = sim::kExitOutputFailed;
    }
    return booted;
}

// The device off, the front end still there: its events taken on the wall clock's pace until
// the person switches the device on again (true) or quits (false).
bool WaitWhileOff(sim::Controller& controller, sim::Shell& shell) {
    sim::HostClock& clock = sim::SystemClock();
    for (;;) {
        const auto now = clock.Now();
        controller.Service(now);
        shell.Service(now);
        if (sim::Session::TakeInterrupt() || controller.QuitAsked()) {
            return false;
        }
        if (controller.SwitchOnAsked()) {
            return true;
        }
        const auto next = std::min(controller.NextService(now), shell.NextService(now));
        std::vector<int> fds;
        if (shell.WakeFd() >= 0) {
            fds.push_back(shell.WakeFd());
        }
        clock.Sleep(std::min(next, now + std::chrono::seconds(1)), fds);
    }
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
    options.run.soundThreads = choice.soundThreads;
    if (options.irDevice == "-" && choice.ui == sim::Ui::kTerminal) {
        std::fprintf(stderr, "qarvo: --ir - reads standard input, which the terminal reads for "
                             "its keys: pipe the text in (mode2 | qarvo --ir -) or name a FIFO\n");
        return sim::kExitUsage;
    }
    // The live receiver stays open across boots, like the front end.
    std::unique_ptr<sim::LiveReceiver> live;
    if (!options.irDevice.empty()) {
        std::string error;
        live = sim::LiveReceiver::Open(options.irDevice, &error);
        if (!live) {
            std::fprintf(stderr, "qarvo: --ir %s\n", error.c_str());
            return sim::kExitUsage;
        }
    }
    // The front end stays across boots (a power cycle, the device switched off and on); each
    // boot gets a fresh board on the same drives.
    std::unique_ptr<sim::Shell> shell = MakeShell(choice.ui, options);
    std::unique_ptr<sim::Controller> controller;
    if (shell) {
        sim::Controller::Options c;
        c.shotsDir = options.run.shotsDir;
        c.remoteNotes = options.remoteNotes;
        controller = std::make_unique<sim::Controller>(c);
        sim::Session::CatchInterruptsFromNowOn();
        if (std::string error; !shell->Start(*controller, &error)) {
            if (choice.ui != sim::Ui::kTerminal) {
                std::fprintf(stderr, "qarvo: --ui %s: %s\n", sim::UiName(choice.ui), error.c_str());
                return sim::kExitUsage;
            }
            std::fprintf(stderr, "qarvo: %s; running without it\n", error.c_str());
            shell.reset();
            controller.reset();
        }
    }
    if (!controller) {
        for (const std::string& note : options.remoteNotes) {
            std::fprintf(stderr, "qarvo: %s\n", note.c_str());
        }
    }
    int status = 0;
    for (;;) {
        const Booted booted = Boot(options, choice, controller.get(), shell.get(), live.get());
        status = booted.interrupted ? kExitInterrupted : booted.result.exitStatus;
        if (!shell || booted.interrupted || booted.ended) {
            break;
        }
        if (controller->PowerCycleAsked()) {
            std::fprintf(stderr, "qarvo: power cycle: the board starts again\n");
            continue;
        }
        // The firmware ended of its own (POWER): the device is off and the front end stays.
        const bool ended = booted.result.stop == board::StopReason::kReturned ||
                           booted.result.stop == board::StopReason::kExited;
        if (controller->QuitAsked() || !ended || !WaitWhileOff(*controller, *shell)) {
            break;
        }
    }
    if (shell) {
        shell->Stop();
    }
    if (sim::Session::TakeInterrupt()) {
        status = kExitInterrupted;
    }
    return status;
}
