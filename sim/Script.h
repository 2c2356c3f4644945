// The headless runner's script: what happens at which virtual time.
//
//   # comment
//   wait SECONDS      the following steps happen that much later
//   key NAME          a console key: one character, or ESC, ENTER, SPACE
//   shot NAME         a picture of the LCD as it is then: NAME.png and NAME.txt in the shots
//                     folder (NAME: letters, digits, '_', '-', '.', not starting with '.')
//
// Steps are turned into board events at their times; a bad line is an error naming the line.
#pragma once

#include "../board/core/Time.h"

#include <string>
#include <vector>

namespace sim {

struct ScriptStep {
    enum Kind { kKey, kShot } kind = kKey;
    board::Time at = 0;
    int key = 0;
    std::string text; // the argument as written
    int line = 0;
};

struct Script {
    std::vector<ScriptStep> steps;
    board::Time end = 0; // time of the last step or wait
};

// Parses a script; on error returns false with "line N: ..." in *error.
bool ParseScript(const std::string& text, Script* script, std::string* error);
// Reads and parses a script file.
bool LoadScript(const std::string& path, Script* script, std::string* error);

} // namespace sim
