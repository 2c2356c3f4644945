// The console pane of the terminal front end: the console text as lines, with the board's
// faults among them in the order they happened.
//
// Text comes in as written, already in the terminal's character set; a fault is a line of its
// own, flagged, placed where it happened: a console line begun before it is shown ended there and
// goes on in the line after the fault. The pane keeps the last kKept lines and wraps them to the
// window's width when asked (counting characters, not bytes, with UTF-8).
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class ConsolePane {
public:
    static constexpr size_t kKept = 1000;

    struct Line {
        std::string text;
        bool fault = false;
        bool operator==(const Line&) const = default;
    };

    explicit ConsolePane(bool utf8) : utf8_(utf8) {}

    // Console text: '\n' ends a line, '\r' is dropped, a tab is four spaces, another control
    // character a space.
    void AddText(std::string_view text);
    void AddFault(std::string text);

    // The last `lines` screen lines at `width` characters, the line being written included.
    std::vector<Line> Rows(int width, int lines) const;

private:
    void Keep(Line line);

    bool utf8_;
    std::deque<Line> lines_;
    std::string partial_;
};

} // namespace sim
