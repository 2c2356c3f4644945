// The interactive front end in a terminal (ncurses): the LCD on top, the console text in a pane
// below it, the keyboard as input. It only draws and maps keys; the pace is the Pacer's and
// what a key does to the jukebox the Session's.
//
// The parts are small and pure where they can be: the glass's character cells (LcdCells in
// Pictures.h), the layout for a window size (TerminalLayout.h), the console pane with the
// board's faults in place (ConsolePane.h), the console text in the locale's character set
// (ConsoleText.h), the remote's keys (RemoteKeys.h). This file holds what needs curses. The
// backlight's duty sets the glass colour (a ramp of greenish yellows where the terminal has 256
// colours, bold/dim attributes where it has 8).
//
// Keys: the remote's keys (TerminalKeyBindings) press their buttons. `q` switches the jukebox
// off (Session::SwitchOff; a second q stops at once). `?` shows the remote's key map in the
// pane; the next key closes it and does nothing else. `:` types the next key on the firmware's
// console (Enter as CR, Escape, Backspace, any Latin-1 character): console keys end the browser
// and the player, so they are typed only on purpose. Every other key does nothing but show a
// hint on the help line.
//
// As a PacerClient it reads the keys at each wake-up (its descriptor is standard input) and
// redraws when the screen changed (the LCD's change count, the console, a notice), at most 25
// times a second, and once a second for the clock, so an idle jukebox costs the host next to
// nothing.
#pragma once

#include "board/Board.h"
#include "sim/frontend/core/RemoteKeys.h"
#include "sim/run/Pacer.h"

#include <memory>
#include <string>

namespace sim {

class Session;

// Whether standard input and output are a terminal the front end can use.
bool TerminalAvailable();

class Terminal : public PacerClient {
public:
    Terminal(board::Board& board, Session& session);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Takes over the screen; false if the terminal cannot be used (said on the error stream).
    // While the screen is taken, the error stream is kept aside (the board's messages, the
    // audio library's) and written out when it is given back.
    bool Start();
    // Gives the screen back (also done by the destructor); prints the console text and the
    // messages kept aside, so that they stay in the terminal, and the session's forced stop.
    void Stop();

    void Service(TimePoint now) override;
    int WakeFd() const override;
    TimePoint NextService(TimePoint now) const override;

private:
    struct Impl;
    void ReadKeys();
    void HandleKey(Key key, const std::string& label);
    void TypeOnConsole(Key key, const std::string& label);
    void Notice(const std::string& text);
    void Draw();
    void DrawTitle(int width);
    void DrawGlass();
    void DrawPane(int width);
    void DrawHelp(int width);
    void RestoreStderr();

    board::Board& board_;
    Session& session_;
    std::unique_ptr<Impl> impl_;
    bool started_ = false;
};

} // namespace sim
