// The headless runner's script: what happens at which virtual time.
//
//   # comment
//   wait SECONDS      the following steps happen that much later
//   key NAME          a console key: one character, or ESC, ENTER, SPACE
//   shot NAME         a picture of the LCD as it is then: NAME.png and NAME.txt in the shots
//                     folder (NAME: letters, digits, '_', '-', '.', not starting with '.')
//   press BUTTON      one press of a remote button (PLAY, STOP, ..., 0 .. 9, ..., POWER)
//   hold BUTTON SECONDS   the button held that long: its frame and the repeats
//   ir FILE           raw infrared timings (a mode2 capture) played into the receiver; a
//                     relative FILE is found from the script's folder
//   noise SECONDS     random short light pulses on the receiver for that long
//
// Steps are turned into board events at their times; a bad line is an error naming the line.
// Only wait moves the script's time on: a hold or noise runs on while the next steps happen,
// and the remote sends a press only once it has finished the one before.
#pragma once

#include "board/core/Time.h"
#include "board/remote/InfraredRemote.h"

#include <string>
#include <vector>

namespace sim {

struct ScriptStep {
    enum Kind { kKey, kShot, kPress, kHold, kIr, kNoise } kind = kKey;
    board::Time at = 0;
    int key = 0;
    int button = 0;                   // kPress, kHold: the remote button
    board::Time length = 0;           // kHold, kNoise
    std::vector<board::Time> timings; // kIr: pulse, space, pulse, ...
    std::string text;                 // the argument as written
    int line = 0;
};

struct Script {
    std::vector<ScriptStep> steps;
    board::Time end = 0; // time of the last step or wait
};

// Parses a script; on error returns false with "line N: ..." in *error. Relative capture files
// are found from folder (empty: the current folder).
bool ParseScript(const std::string& text, Script* script, std::string* error,
                 const std::string& folder = "");
// Reads and parses a script file.
bool LoadScript(const std::string& path, Script* script, std::string* error);

} // namespace sim
