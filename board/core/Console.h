// The controller's console: its standard output and error streams and its keyboard.
//
// Text is kept in one timeline, each piece stamped with the virtual time it was written and
// the stream it went to, byte for byte (no character set conversion). Observers (the terminal
// front end, the console log file) see each piece as it is written. Keys wait in a queue that
// the script or the front end fills, up to a bound.
#pragma once

#include "Time.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

class Console {
public:
    enum Stream { kOut, kErr };
    struct Piece {
        Time time;
        Stream stream;
        std::string text;
    };
    using Observer = std::function<void(const Piece&)>;

    void Write(Time time, Stream stream, std::string_view text);

    // Everything written to one stream, or to both in order.
    std::string Text(Stream stream) const;
    std::string All() const;
    const std::vector<Piece>& Pieces() const { return pieces_; }

    void AddObserver(Observer observer) { observers_.push_back(std::move(observer)); }

    // The keyboard buffer holds kKeyQueueSize keys, as a network console's receive buffer holds
    // a few lines: a key pushed into a full buffer is dropped (false), so that a flood does
    // not queue up seconds of work.
    static constexpr size_t kKeyQueueSize = 16;
    bool PushKey(int key);
    bool KeyWaiting() const { return !keys_.empty(); }
    size_t KeysWaiting() const { return keys_.size(); }
    int TakeKey();
    // Forgets the keys not yet taken.
    void DropKeys() { keys_.clear(); }

private:
    std::vector<Piece> pieces_;
    std::vector<Observer> observers_;
    std::deque<int> keys_;
};

} // namespace board
