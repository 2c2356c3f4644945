/*
 * Reads a run script, one command a line, into steps stamped with virtual time. ParseScript splits
 * each line into words, checks the number of arguments and then the argument itself, and appends a
 * step; a wait makes no step but moves the time given to those after it. The first bad line ends
 * the parse with a message that carries its number. LoadScript reads a file and passes on its
 * folder, against which relative capture files are resolved.
 */
#include "sim/run/Script.h"

#include "board/remote/lirc/Mode2.h"
#include "sim/run/ConsoleText.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

// A single character stands for its own byte value. The names are needed for keys that cannot be
// written as a word, since the line is split at white space; they are case-sensitive.
bool ParseKey(const std::string& name, int* key) {
    if (name.size() == 1) {
        *key = static_cast<unsigned char>(name[0]);
        return true;
    }
    if (name == "ESC") {
        *key = 27;
    } else if (name == "ENTER") {
        *key = 13;
    } else if (name == "SPACE") {
        *key = ' ';
    } else {
        return false;
    }
    return true;
}

// With no path separator allowed and no leading dot, the name stays a plain, visible file name in
// the pictures' folder.
bool ValidShotName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// The words of a bad line as the message shows them: control and non-ASCII bytes (a binary file
// given by mistake) as \xHH, so that the terminal shows the message and nothing else.
std::string Escaped(const std::string& text) {
    return EscapeBytes(text, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// A number of seconds as wait, hold and noise take it.
bool ParseSeconds(const std::string& text, board::Time* out) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // The whole word must be a number: "1.5" passes, while "1.5s" (text left over), "-1" and "inf"
    // (which strtod itself accepts) are refused. The upper bound of 1e7 seconds keeps the
    // conversion to board time small.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
        seconds > 1e7) {
        return false;
    }
    *out = board::Seconds(seconds);
    return true;
}

std::string ButtonList() {
    std::string out;
    for (const char* name : board::kRemoteButtonNames) {
        out += out.empty() ? "" : " ";
        out += name;
    }
    return out;
}

} // namespace

// Clears earlier steps first. On failure the steps read before the bad line remain and script->end
// is not set, so the script should be used only after true.
bool ParseScript(const std::string& text, Script* script, std::string* error,
                 const std::string& folder) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    board::Time at = 0;
    script->steps.clear();
    while (std::getline(in, line)) {
        ++number;
        // Lines may end in CR LF, because LoadScript opens the file in binary mode.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string verb, arg, extra;
        words >> verb;
        // A comment is known only by the first word: in "key a # note" the '#' is an extra word
        // and an error.
        if (verb.empty() || verb[0] == '#') {
            continue;
        }
        words >> arg;
        // hold takes a second argument.
        std::string second;
        if (verb == "hold") {
            words >> second;
        }
        words >> extra;
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(number) + ": " + Escaped(why);
            return false;
        };
        if (arg.empty()) {
            return fail("'" + verb + "' needs an argument");
        }
        if (verb == "hold" && second.empty()) {
            return fail("'hold' needs a button and a number of seconds");
        }
        if (!extra.empty()) {
            return fail("unexpected '" + extra + "' after '" + verb + " " + arg +
                        (second.empty() ? "" : " " + second) + "'");
        }
        ScriptStep step;
        step.at = at;
        step.text = arg;
        step.line = number;
        if (verb == "wait") {
            board::Time dt = 0;
            if (!ParseSeconds(arg, &dt)) {
                return fail("'" + arg + "' is no number of seconds");
            }
            // Compared by subtraction, because at + dt could overflow before it was checked; dt is
            // not negative, so kNever - dt cannot.
            if (at > board::kNever - dt) {
                return fail("the waits add up to more virtual time than the board can count");
            }
            // Steps with no wait between them share a time: "key a", "wait 2", "key b", "key c"
            // gives 0 s, 2 s and 2 s.
            at += dt;
            continue;
        } else if (verb == "key") {
            step.kind = ScriptStep::kKey;
            if (!ParseKey(arg, &step.key)) {
                return fail("'" + arg + "' is no console key (a character, ESC, ENTER, SPACE)");
            }
        } else if (verb == "shot") {
            if (!ValidShotName(arg)) {
                return fail(
                    "'" + arg +
                    "' is no picture name (letters, digits, '_', '-', '.'; no leading '.')");
            }
            step.kind = ScriptStep::kShot;
        } else if (verb == "press" || verb == "hold") {
            step.kind = verb == "press" ? ScriptStep::kPress : ScriptStep::kHold;
            // Stored as an index, negative for an unknown name, so a misspelt button is refused
            // here and not in the middle of a run.
            step.button = board::RemoteButton(arg);
            if (step.button < 0) {
                return fail("'" + arg + "' is no remote button (" + ButtonList() + ")");
            }
            if (verb == "hold" && !ParseSeconds(second, &step.length)) {
                return fail("'" + second + "' is no number of seconds");
            }
        } else if (verb == "noise") {
            step.kind = ScriptStep::kNoise;
            if (!ParseSeconds(arg, &step.length)) {
                return fail("'" + arg + "' is no number of seconds");
            }
        } else if (verb == "ir") {
            step.kind = ScriptStep::kIr;
            std::filesystem::path file(arg);
            // An absolute path is used as it is. With an empty folder a relative one is left to
            // the current directory.
            if (file.is_relative() && !folder.empty()) {
                file = std::filesystem::path(folder) / file;
            }
            std::string why;
            // The capture is read while parsing, so a missing or malformed file fails with this
            // line's number, and the step holds its timings from then on.
            if (!board::LoadMode2(file.string(), &step.timings, &why)) {
                return fail(why);
            }
        } else {
            return fail("unknown command '" + verb + "'");
        }
        script->steps.push_back(std::move(step));
    }
    // Includes waits after the last step: "key a" followed by "wait 5" ends at 5 s although its
    // only step is at 0.
    script->end = at;
    return true;
}

bool LoadScript(const std::string& path, Script* script, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    // For a bare file name parent_path() is empty, which ParseScript takes as no folder to
    // prepend.
    return ParseScript(text.str(), script, error,
                       std::filesystem::path(path).parent_path().string());
}

} // namespace sim
