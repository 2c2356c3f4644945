#include "sim/frontend/core/ConsolePane.h"

namespace sim {

void ConsolePane::Keep(Line line) {
    lines_.push_back(std::move(line));
    if (lines_.size() > kKept) {
        lines_.pop_front();
    }
}

void ConsolePane::AddText(std::string_view text) {
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            Keep(Line{std::move(partial_), false});
            partial_.clear();
        } else if (c == '\r') {
        } else if (c == '\t') {
            partial_ += "    ";
        } else if (u < 0x20 || u == 0x7F) {
            partial_ += ' ';
        } else {
            partial_ += c;
        }
    }
}

void ConsolePane::AddFault(std::string text) {
    if (!partial_.empty()) {
        Keep(Line{std::move(partial_), false});
        partial_.clear();
    }
    Keep(Line{std::move(text), true});
}

std::vector<ConsolePane::Line> ConsolePane::Rows(int width, int lines) const {
    std::vector<Line> rows;
    if (width <= 0 || lines <= 0) {
        return rows;
    }
    auto wrap = [&](const std::string& text, bool fault) {
        // With UTF-8 a continuation byte belongs to the character before it.
        Line piece{std::string(), fault};
        int used = 0;
        for (char c : text) {
            const bool starts = !utf8_ || (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            if (starts && used == width) {
                rows.push_back(std::move(piece));
                piece = Line{std::string(), fault};
                used = 0;
            }
            piece.text += c;
            used += starts ? 1 : 0;
        }
        rows.push_back(std::move(piece));
    };
    // Each line is at least one screen line, so the last `lines` lines are enough.
    const size_t total = lines_.size() + (partial_.empty() ? 0 : 1);
    size_t first = total > static_cast<size_t>(lines) ? total - lines : 0;
    for (size_t i = first; i < lines_.size(); ++i) {
        wrap(lines_[i].text, lines_[i].fault);
    }
    if (!partial_.empty()) {
        wrap(partial_, false);
    }
    if (rows.size() > static_cast<size_t>(lines)) {
        rows.erase(rows.begin(), rows.end() - lines);
    }
    return rows;
}

} // namespace sim
