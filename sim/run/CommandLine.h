// The qarvo program's command line: every option, parsed by CLI11 and checked, as the runner's
// options plus what only the program itself uses.
//
// Arguments after `--` are the firmware's, whatever they look like. A refused command line is
// reported on the error stream before any board is built.
#pragma once

#include "sim/frontend/web/WebGuard.h"
#include "sim/run/FrontEnd.h"
#include "sim/run/Runner.h"

namespace sim {

struct ProgramOptions {
    RunOptions run;
    // --ui, --pace, --headless, --no-sound, and whether the run has an end (ChooseFrontEnd).
    FrontEndAsked frontEnd;
    // A live infrared receiver (--ir): a LIRC device, a FIFO or file, or "-" for standard input.
    std::string irDevice;
    // What the user should know of the remote in hand (a remote file's analysis), one line each:
    // said on the error stream without a front end, shown by one during the learning dialog.
    std::vector<std::string> remoteNotes;
    // Where the web page is served (--listen; loopback unless it says otherwise).
    WebListen listen;
};

// Exit status of a refused command line.
constexpr int kExitUsage = 2;

// Parses the command line into *out. Returns -1 when the program goes on, otherwise the status
// to exit with (0 after --help), the message already written.
int ParseCommandLine(int argc, char** argv, ProgramOptions* out);

} // namespace sim
