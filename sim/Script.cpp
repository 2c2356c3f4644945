#include "Script.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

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
    std::string out;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace

bool ParseScript(const std::string& text, Script* script, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    board::Time at = 0;
    script->steps.clear();
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string verb, arg, extra;
        words >> verb;
        if (verb.empty() || verb[0] == '#') {
            continue;
        }
        words >> arg;
        words >> extra;
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(number) + ": " + Escaped(why);
            return false;
        };
        if (arg.empty()) {
            return fail("'" + verb + "' needs an argument");
        }
        if (!extra.empty()) {
            return fail("unexpected '" + extra + "' after '" + verb + " " + arg + "'");
        }
        if (verb == "wait") {
            char* end = nullptr;
            double seconds = std::strtod(arg.c_str(), &end);
            if (end == arg.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
                seconds > 1e7) {
                return fail("'" + arg + "' is no number of seconds");
            }
            const board::Time dt = board::Seconds(seconds);
            if (at > board::kNever - dt) {
                return fail("the waits add up to more virtual time than the board can count");
            }
            at += dt;
        } else if (verb == "key") {
            ScriptStep step;
            step.kind = ScriptStep::kKey;
            step.at = at;
            if (!ParseKey(arg, &step.key)) {
                return fail("'" + arg + "' is no console key (a character, ESC, ENTER, SPACE)");
            }
            step.text = arg;
            step.line = number;
            script->steps.push_back(step);
        } else if (verb == "shot") {
            if (!ValidShotName(arg)) {
                return fail(
                    "'" + arg +
                    "' is no picture name (letters, digits, '_', '-', '.'; no leading '.')");
            }
            ScriptStep step;
            step.kind = ScriptStep::kShot;
            step.at = at;
            step.text = arg;
            step.line = number;
            script->steps.push_back(step);
        } else {
            return fail("unknown command '" + verb + "'");
        }
    }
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
    return ParseScript(text.str(), script, error);
}

} // namespace sim
