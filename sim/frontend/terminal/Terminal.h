// The front end in a terminal (ncurses): a shell of the controller. The status line on top, the
// glass in a frame below it, the console pane, the live notices, the help line at the bottom.
// It only maps keys and draws; what a key does is the controller's, the pace the Pacer's.
//
// The glass: a picture in half blocks where the terminal is wide enough (TerminalLayout.h), else
// read back from its pixels as text with the LCD's font (GlassText.h); a resize switches at
// once. The backlight's duty sets the glass colour (a ramp of greenish yellows where the
// terminal has 256 colours, bold/dim attributes where it has 8). The device off shows an unlit
// empty glass.
//
// As a pacer client it reads the keys at each wake-up (its descriptor is standard input) and
// redraws when the screen changed (the LCD's change count, the controller's revision), at most
// 25 times a second, and once a second for the clock, so an idle jukebox costs the host next to
// nothing. While the screen is taken the error stream is kept aside (the board's messages, the
// audio library's) and written out when it is given back, after the console text.
#pragma once

#include "sim/frontend/core/Shell.h"

#include <memory>
#include <string>

namespace sim {

// Whether standard input and output are a terminal the front end can use.
bool TerminalAvailable();

class Terminal : public Shell {
public:
    Terminal();
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Start(Controller& controller, std::string* error) override;
    void Stop() override;
    bool HoldsErrorStream() const override { return true; }

    void Service(TimePoint now) override;
    int WakeFd() const override;
    TimePoint NextService(TimePoint now) const override;

private:
    struct Impl;
    void ReadKeys();
    void Draw();
    void DrawStatus(int width);
    void DrawGlass();
    void DrawPane(int width);
    void DrawHelp(int width);
    void RestoreStderr();

    Controller* controller_ = nullptr;
    std::unique_ptr<Impl> impl_;
    bool started_ = false;
};

} // namespace sim
