#include "RemoteKeys.h"

#include "../board/devices/InfraredRemote.h"

#include <curses.h>

#include <algorithm>

namespace sim {

namespace {

int Button(const char* name) {
    return board::RemoteButton(name);
}

// Keys that read as the buttons' symbols: the arrows step and turn the volume, brackets wind,
// angle brackets pitch, parentheses balance.
const std::vector<RemoteKey> kTable = {
    {'p', "p", Button("PLAY")},
    {'s', "s", Button("STOP")},
    {' ', "Space", Button("PAUSE")},
    {KEY_LEFT, "Left", Button("PREV")},
    {KEY_RIGHT, "Right", Button("NEXT")},
    {'[', "[", Button("FAST_REWIND")},
    {']', "]", Button("FAST_FORWARD")},
    {'0', "0", Button("0")},
    {'1', "1", Button("1")},
    {'2', "2", Button("2")},
    {'3', "3", Button("3")},
    {'4', "4", Button("4")},
    {'5', "5", Button("5")},
    {'6', "6", Button("6")},
    {'7', "7", Button("7")},
    {'8', "8", Button("8")},
    {'9', "9", Button("9")},
    {'+', "+", Button("VOL_UP")},
    {KEY_UP, "Up", Button("VOL_UP")},
    {'-', "-", Button("VOL_DOWN")},
    {KEY_DOWN, "Down", Button("VOL_DOWN")},
    {'r', "r", Button("REPEAT")},
    {'*', "*", Button("DIMMER")},
    {'>', ">", Button("PITCH_UP")},
    {'<', "<", Button("PITCH_DOWN")},
    {'(', "(", Button("BAL_LEFT")},
    {')', ")", Button("BAL_RIGHT")},
    {'m', "m", Button("MUTE")},
    {'b', "b", Button("BASS_BOOST")},
    {'o', "o", Button("POWER")},
};

} // namespace

const std::vector<RemoteKey>& RemoteKeys() {
    return kTable;
}

const RemoteKey* FindRemoteKey(int key) {
    for (const RemoteKey& k : kTable) {
        if (k.key == key) {
            return &k;
        }
    }
    return nullptr;
}

std::vector<std::string> RemoteKeyMap(int width) {
    std::vector<std::string> entries;
    for (int b = 0; b < board::kRemoteButtons; ++b) {
        std::string keys;
        for (const RemoteKey& k : kTable) {
            if (k.button == b) {
                keys += (keys.empty() ? "" : "/") + std::string(k.label);
            }
        }
        entries.push_back(keys + " " + board::kRemoteButtonNames[b]);
    }
    size_t cell = 0;
    for (const std::string& e : entries) {
        cell = std::max(cell, e.size() + 2);
    }
    const size_t perLine = std::max<size_t>(1, static_cast<size_t>(std::max(width, 1)) / cell);
    std::vector<std::string> lines;
    for (size_t i = 0; i < entries.size(); i += perLine) {
        std::string line;
        for (size_t j = i; j < std::min(entries.size(), i + perLine); ++j) {
            std::string e = entries[j];
            if (j + 1 < std::min(entries.size(), i + perLine)) {
                e.resize(cell, ' ');
            }
            line += e;
        }
        lines.push_back(line.substr(0, static_cast<size_t>(std::max(width, 0))));
    }
    return lines;
}

} // namespace sim
