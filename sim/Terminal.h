// The interactive front end in a terminal (ncurses): the LCD on top, the console text in a pane
// below it, the keyboard as input, virtual time at the pace of the wall clock.
//
// The parts are small and pure where they can be: the glass's character cells (LcdCells in
// Pictures.h), the layout for a window size (TerminalLayout.h), the console pane with the
// board's faults in place (ConsolePane.h), the console text in the locale's character set
// (ConsoleText.h). This file holds what needs curses: drawing, keys and the pace. The backlight's
// duty sets the glass colour (a ramp of greenish yellows where the terminal has 256 colours,
// bold/dim attributes where it has 8).
//
// Keys: `q` switches the jukebox off through its console: the keys still waiting are dropped
// and Escape (which ends the browser and the player) goes in, so the firmware shuts down and
// writes its settings back. A second `q`, or a firmware still running three seconds later,
// stops it at once, and Ctrl-C does so too; each such stop is reported when the screen is given
// back. Every other character goes to the firmware's console (Latin-1; others are refused with
// a notice, as are the keys without a meaning such as the arrows), unless the console already
// has kTypeAhead keys waiting: the repeats of a held key then fall away instead of queueing up
// seconds of work. The remote's keys (RemoteKeys.h) come first: each is a press of its button
// on the virtual remote, sent through the infrared receiver; `?` shows their map in the pane.
//
// Everything runs in the firmware's thread: the board's pacer, called before each jump of
// virtual time, waits for the wall clock to catch up, and while it waits sleeps on the keyboard
// until a key comes or the jump is due. The screen is redrawn when it changed (at most 25 times
// a second) and once a second for the clock, so an idle jukebox costs the host next to nothing.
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
    // Console keys waiting beyond which a typed key is dropped.
    static constexpr size_t kTypeAhead = 4;

    explicit Terminal(board::Board& board);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Takes over the screen and installs the pacer; false if the terminal cannot be used.
    bool Start();
    // Gives the screen back (also done by the destructor); prints the console text and the
    // board's messages to standard output and error, so that they stay in the terminal, and
    // says so if the run was stopped at once.
    void Stop();

private:
    struct Impl;
    void Pace(board::Time target);
    void ReadKeys(int waitMs);
    void HandleKey(int key, bool function);
    void StopAtOnce(const char* why);
    void Notice(const std::string& text);
    void Draw();
    void DrawTitle(int width);
    void DrawGlass();
    void DrawPane(int width);
    void DrawHelp(int width);
    void RestoreStderr();

    board::Board& board_;
    std::unique_ptr<Impl> impl_;
    bool started_ = false;
    // 'q' asks the firmware to switch off (Escape on its console); it is stopped if it has not
    // ended by this virtual time.
    board::Time quitDeadline_ = board::kNever;
    // Why the run was stopped at once (empty: it was not).
    std::string forcedStop_;
};

} // namespace sim
