// The learnt codes a settings file holds: the keys of its section RC_KEYS, read from the file's
// text as the tests find it on the program drive.
#pragma once

#include <map>
#include <sstream>
#include <string>

inline std::map<std::string, std::string> RcKeys(const std::string& ini) {
    std::map<std::string, std::string> keys;
    std::istringstream in(ini);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] == '[') {
            inside = line == "[RC_KEYS]";
        } else if (inside && line.find('=') != std::string::npos) {
            keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return keys;
}
