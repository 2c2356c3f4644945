/*
 * Runs the firmware once on an assembled board, with the script's steps as board events and the
 * console text, waveform and sound going to files. The constructor builds the board, OpenOutputs
 * attaches the files to its devices, and Run applies the options, calls the boot hooks, schedules
 * the script and enters the firmware. When the firmware stops, Run takes pictures due by then,
 * maps the stop reason to an exit status and closes the outputs. Failures along the way gather in
 * outputFailed_, which can change that status at the end.
 */
#include "sim/run/Runner.h"

#include "sim/run/Firmware.h"

#include "board/devices/IrReceiver.h"
#include "board/devices/Vs1001.h"
#include "board/peripherals/Pio.h"
#include "board/remote/InfraredRemote.h"
#include "sim/frontend/core/Pictures.h"
#include "sim/sound/WavSink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

// The board is assembled from options_, not from the parameter, which has been moved from by then.
// The thread count is set here, before OpenOutputs can attach a sink to the decoder.
Runner::Runner(RunOptions options)
    : options_(std::move(options)), board_(std::make_unique<board::Board>()) {
    board::AssembleBoard(*board_, options_.board);
    if (auto* decoder = board_->Find<board::Vs1001>(board::kVs1001Name)) {
        decoder->SetSoundThreads(options_.soundThreads);
    }
}

// Closes files that a run did not: CloseOutputs nulls each pointer it closes, so no stream is
// closed twice.
Runner::~Runner() {
    for (std::FILE* f : {consoleLog_, vcd_}) {
        if (f != nullptr) {
            std::fclose(f);
        }
    }
}

bool Runner::OpenOutputs(std::string* error) {
    // Run() calls this again after an early call by the owner. Opening a second time with "wb"
    // would empty the files and attach the observer and sink twice.
    if (outputsOpen_) {
        return true;
    }
    outputsOpen_ = true;
    auto open = [error](const std::string& path, std::FILE** file) {
        if (path.empty()) {
            return true;
        }
        *file = std::fopen(path.c_str(), "wb");
        if (*file == nullptr) {
            *error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    };
    // An unset path counts as success and leaves its pointer null, and the later steps test that
    // pointer to see whether the output is wanted.
    if (!open(options_.consoleFile, &consoleLog_) || !open(options_.vcdFile, &vcd_)) {
        return false;
    }
    if (vcd_ != nullptr) {
        if (auto* pio = board_->Find<board::Pio>(board::kPioName)) {
            pio->StartVcd(vcd_); // streamed as the pins change
        }
    }
    if (!options_.wavFile.empty()) {
        wav_ = std::make_unique<WavSink>();
        if (!wav_->Open(options_.wavFile, error)) {
            // Dropped so that CloseOutputs does not try to close a file that was not opened.
            wav_.reset();
            return false;
        }
        if (auto* decoder = board_->Find<board::Vs1001>(board::kVs1001Name)) {
            decoder->AddSink(wav_.get());
        }
    }
    if (consoleLog_ != nullptr) {
        std::FILE* log = consoleLog_;
        board_->Con().AddObserver([log](const board::Console::Piece& p) {
            std::fwrite(p.text.data(), 1, p.text.size(), log);
            // Flushed after every piece, so the file can be followed during the run and keeps its
            // text if the process dies.
            std::fflush(log);
        });
    }
    return true;
}

// Each output is finished by its producer before its file is closed: the decoder's remaining sound
// goes into the WAV file, and the waveform gets its end time. A failure is reported and the rest
// are still closed.
bool Runner::CloseOutputs() {
    bool ok = true;
    // The sound up to the end of the run: the part of a frame that played, then silence.
    if (auto* decoder = board_->Find<board::Vs1001>(board::kVs1001Name)) {
        decoder->FinishSound();
    }
    if (wav_) {
        if (std::string error; !wav_->Close(&error)) {
            std::fprintf(stderr, "qarvo: cannot write %s: %s\n", options_.wavFile.c_str(),
                         error.c_str());
            ok = false;
        }
        if (auto* decoder = board_->Find<board::Vs1001>(board::kVs1001Name)) {
            // The decoder holds a bare pointer to the sink, so it must let go of it before the
            // reset below destroys the object.
            decoder->RemoveSink(wav_.get());
        }
        wav_.reset();
    }
    auto close = [&ok](const std::string& path, std::FILE*& file) {
        if (file == nullptr) {
            return;
        }
        // A write error sticks to the stream; the close reports what the last flush found.
        const bool failed = std::ferror(file) != 0;
        // fclose stands first in the condition so that the stream is closed even when an earlier
        // write failed. errno is used only when the close itself is what failed.
        if (std::fclose(file) != 0 || failed) {
            std::fprintf(stderr, "qarvo: cannot write %s: %s\n", path.c_str(),
                         failed ? "write error" : std::strerror(errno));
            ok = false;
        }
        file = nullptr;
    };
    if (vcd_ != nullptr) {
        if (auto* pio = board_->Find<board::Pio>(board::kPioName)) {
            pio->EndVcd(board_->Now());
        }
    }
    close(options_.consoleFile, consoleLog_);
    close(options_.vcdFile, vcd_);
    return ok;
}

// Turns each step into an event at its own virtual time; nothing is carried out here. The press,
// hold, capture and noise events keep a pointer into options_.script.steps, so that vector must
// not change until the run is over. Key and shot events carry a copy of the step.
void Runner::ScheduleScript() {
    board::Board* b = board_.get();
    auto* remote = b->Find<board::InfraredRemote>(board::kRemoteName);
    auto* receiver = b->Find<board::IrReceiver>(board::kIrReceiverName);
    for (const ScriptStep& step : options_.script.steps) {
        const ScriptStep* s = &step; // options_ keeps the steps (and their timings) for the run
        switch (step.kind) {
        case ScriptStep::kPress:
        case ScriptStep::kHold:
            // Every press waits its turn: the remote sends them one after the other, however
            // closely the script puts them.
            b->Events().At(step.at, "script remote", [remote, s] {
                if (!remote->Queue(s->button, s->length)) {
                    std::fprintf(stderr,
                                 "qarvo: %s %s (line %d) dropped: the remote %s has no such "
                                 "button\n",
                                 s->kind == ScriptStep::kPress ? "press" : "hold", s->text.c_str(),
                                 s->line, remote->Name().c_str());
                }
            });
            break;
        case ScriptStep::kIr:
            b->Events().At(step.at, "script capture",
                           [b, receiver, s] { receiver->Raw(b->Now(), s->timings); });
            break;
        case ScriptStep::kNoise:
            b->Events().At(step.at, "script noise",
                           [b, receiver, s] { receiver->Noise(b->Now(), s->length); });
            break;
        case ScriptStep::kKey:
            b->Events().At(step.at, "script key", [b, step] {
                if (!b->Con().PushKey(step.key)) {
                    std::fprintf(stderr,
                                 "qarvo: key %s (line %d) dropped: the console's key buffer is "
                                 "full\n",
                                 step.text.c_str(), step.line);
                }
            });
            break;
        case ScriptStep::kShot:
            b->Events().At(step.at, "script shot", [this, step] { Shoot(step); });
            break;
        }
    }
}

void Runner::Shoot(const ScriptStep& step) {
    // Noted before the attempt, so that Run() does not try a failed picture again at the end. The
    // line number identifies the step, as the parser makes at most one step from a line.
    shotLines_.insert(step.line);
    std::string error;
    if (TakeShot(*board_, options_.shotsDir, step.text, &error)) {
        shotsTaken_.push_back(step.text);
    } else {
        std::fprintf(stderr, "qarvo: shot %s: %s\n", step.text.c_str(), error.c_str());
        outputFailed_ = true;
    }
}

// Can be called without OpenOutputs. An output that cannot be opened does not stop the run here;
// it is reported and shows in the result.
RunResult Runner::Run() {
    board::Board& b = *board_;
    RunResult result;
    if (std::string error; !OpenOutputs(&error)) {
        std::fprintf(stderr, "qarvo: %s\n", error.c_str());
        outputFailed_ = true;
    }
    if (options_.untilSeconds >= 0) {
        // Beyond what the clock counts (some 292 years) there is no limit.
        const bool beyond = !(options_.untilSeconds < board::ToSeconds(board::kNever) / 2);
        // From half of kNever upwards the limit becomes kNever itself, which keeps the conversion
        // from seconds well away from the end of the clock's range.
        b.SetTimeLimit(beyond ? board::kNever : board::Seconds(options_.untilSeconds));
    }
    for (auto& hook : bootHooks_) {
        hook(b);
    }
    // After the hooks, so that what they set up is in place when the first step comes due.
    b.Io().SetTracing(options_.traceBus);
    b.SetServiceRecording(options_.recordServices);
    if (auto* pio = b.Find<board::Pio>(board::kPioName)) {
        pio->SetRecording(false); // the VCD is streamed; tests keep the record
    }
    ScheduleScript();

    std::vector<std::string> words;
    words.push_back(options_.programPath);
    for (const std::string& a : options_.args) {
        words.push_back(a);
    }
    // Pointers are taken in a second loop, once words has its final size: growing the vector could
    // move the strings and leave argv dangling. With two arguments words has 3 entries and argv 4,
    // the last one null, so argc is 3.
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    // Written only if FirmwareMain returns, and therefore read only for kReturned; an exit leaves
    // its status on the board instead.
    int returned = 0;
    int* const returnedPtr = &returned;
    result.stop = b.Run([&argv, returnedPtr] {
        *returnedPtr = FirmwareMain(static_cast<int>(argv.size() - 1), argv.data());
    });
    result.endTime = b.Now();
    // A picture due at the very end, whose event the last step did not reach, shows the glass
    // as the run left it; one due later is never taken.
    for (const ScriptStep& step : options_.script.steps) {
        // Pictures already attempted are skipped. Of the rest, one due at 5 s is taken if the run
        // ended at 5 s, and only reported if it ended at 4.9 s.
        if (step.kind != ScriptStep::kShot || shotLines_.count(step.line) != 0) {
            continue;
        }
        if (step.at <= result.endTime) {
            Shoot(step);
        } else {
            std::fprintf(stderr, "qarvo: shot %s (line %d) not taken: the run ended at %.3f s\n",
                         step.text.c_str(), step.line, board::ToSeconds(result.endTime));
        }
    }
    switch (result.stop) {
    case board::StopReason::kReturned:
        result.firmwareReturn = returned;
        // Keeps the low byte, as a process exit status does: -1 becomes 255 and 256 becomes 0,
        // while firmwareReturn keeps the full value.
        result.exitStatus = returned & 0xFF;
        break;
    case board::StopReason::kExited:
        result.firmwareReturn = b.ExitStatus();
        result.exitStatus = b.ExitStatus() & 0xFF;
        break;
    case board::StopReason::kAborted:
        result.exitStatus = kExitAborted;
        break;
    case board::StopReason::kTimeLimit:
        result.exitStatus = kExitTimeLimit;
        break;
    case board::StopReason::kFault:
        result.exitStatus = kExitBoardFault;
        break;
    case board::StopReason::kQuit:
        result.exitStatus = 0;
        break;
    }
    // Comes after the last pictures and before outputFailed is copied, since closing can reveal
    // write errors that happened during the run.
    if (!CloseOutputs()) {
        outputFailed_ = true;
    }
    result.outputFailed = outputFailed_;
    // An output that failed is said whatever else ended the run, a time limit included.
    if (result.outputFailed &&
        (result.exitStatus == 0 || result.stop == board::StopReason::kTimeLimit)) {
        // A clean end or a time limit (124) becomes 74. A firmware status of 3 stays 3, and only
        // outputFailed tells of the lost file.
        result.exitStatus = kExitOutputFailed;
    }
    return result;
}

} // namespace sim
