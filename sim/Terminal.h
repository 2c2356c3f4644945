// The interactive front end in a terminal (ncurses): the LCD on top, the console text in a pane
// below it, the keyboard as input, virtual time at the pace of the wall clock.
//
// The LCD is drawn with Unicode half blocks (one character cell = 1 x 2 pixels) when the
// terminal has room for 122 columns and 16 lines, with braille cells (2 x 4 pixels) otherwise, and
// with plain ASCII when the terminal's character set is not UTF-8. The backlight's duty sets
// the glass colour (a ramp of greenish yellows where the terminal has 256 colours, bold/dim
// attributes where it has 8).
//
// Keys: `q` switches the jukebox off through its console (Escape, which ends the browser and the
// player, so the settings are written back); a second `q`, or a firmware still running three
// seconds later, stops it at once. Every other key goes to the firmware's console key queue. The
// remote's keys are looked up in a key map before that (empty for now). Ctrl-C stops at once.
//
// Everything runs in the firmware's thread: the board's pacer, called before each jump of
// virtual time, waits for the wall clock to catch up, and while it waits reads the keyboard and
// redraws.
#pragma once

#include "../board/Board.h"

#include <chrono>
#include <memory>
#include <string>

namespace sim {

// Whether standard input and output are a terminal the front end can use.
bool TerminalAvailable();

class Terminal {
public:
    explicit Terminal(board::Board& board);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Takes over the screen and installs the pacer; false if the terminal cannot be used.
    bool Start();
    // Gives the screen back (also done by the destructor); prints the console text and the
    // board's faults to standard output and error, so that they stay in the terminal.
    void Stop();

    bool QuitRequested() const { return quit_; }

private:
    struct Impl;
    void Pace(board::Time target);
    void Poll(int waitMs);
    void HandleKey(int key);
    void Draw();
    void RestoreStderr();

    board::Board& board_;
    std::unique_ptr<Impl> impl_;
    bool started_ = false;
    bool quit_ = false;
    // 'q' asks the firmware to switch off (Escape on its console); it is stopped if it has not
    // ended by this virtual time.
    board::Time quitDeadline_ = board::kNever;
};

} // namespace sim
