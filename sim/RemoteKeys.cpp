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
    {'p', false, "p", Button("PLAY")},
    {'s', false, "s", Button("STOP")},
    {' ', false, "Space", Button("PAUSE")},
    {KEY_LEFT, true, "Left", Button("PREV")},
    {KEY_RIGHT, true, "Right", Button("NEXT")},
    {'[', false, "[", Button("FAST_REWIND")},
    {']', false, "]", Button("FAST_FORWARD")},
    {'0', false, "0", Button("0")},
    {'1', false, "1", Button("1")},
    {'2', false, "2", Button("2")},
    {'3', false, "3", Button("3")},
    {'4', false, "4", Button("4")},
    {'5', false, "5", Button("5")},
    {'6', false, "6", Button("6")},
    {'7', false, "7", Button("7")},
    {'8', false, "8", Button("8")},
    {'9', false, "9", Button("9")},
    {'+', false, "+", Button("VOL_UP")},
    {KEY_UP, true, "Up", Button("VOL_UP")},
    {'-', false, "-", Button("VOL_DOWN")},
    {KEY_DOWN, true, "Down", Button("VOL_DOWN")},
    {'r', false, "r", Button("REPEAT")},
    {'*', false, "*", Button("DIMMER")},
    {'>', false, ">", Button("PITCH_UP")},
    {'<', false, "<", Button("PITCH_DOWN")},
    {'(', false, "(", Button("BAL_LEFT")},
    {')', false, ")", Button("BAL_RIGHT")},
    {'m', false, "m", Button("MUTE")},
    {'b', false, "b", Button("BASS_BOOST")},
    {'o', false, "o", Button("POWER")},
};

} // namespace

const std::vector<RemoteKey>& RemoteKeys() {
    return kTable;
}

const RemoteKey* FindRemoteKey(int key, bool function) {
    for (const RemoteKey& k : kTable) {
        if (k.key == key && k.function == function) {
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
