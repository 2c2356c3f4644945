#include "Console.h"

namespace board {

void Console::Write(Time time, Stream stream, std::string_view text) {
    if (text.empty()) {
        return;
    }
    pieces_.push_back(Piece{time, stream, std::string(text)});
    for (const Observer& o : observers_) {
        o(pieces_.back());
    }
}

std::string Console::Text(Stream stream) const {
    std::string out;
    for (const Piece& p : pieces_) {
        if (p.stream == stream) {
            out += p.text;
        }
    }
    return out;
}

std::string Console::All() const {
    std::string out;
    for (const Piece& p : pieces_) {
        out += p.text;
    }
    return out;
}

bool Console::PushKey(int key) {
    if (keys_.size() >= kKeyQueueSize) {
        return false;
    }
    keys_.push_back(key);
    return true;
}

int Console::TakeKey() {
    if (keys_.empty()) {
        return -1;
    }
    int key = keys_.front();
    keys_.pop_front();
    return key;
}

} // namespace board
