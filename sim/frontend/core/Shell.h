// A front end's shell: what a toolkit (curses, SDL, a web server) adds to the controller. The
// program treats every shell alike:
//
//   Start(controller)   take the screen (or open the window, or listen); false with the reason.
//                       From here on the shell lives across boots: it shows the device on, off
//                       and booting again.
//   Service(now)        a pacer client's service: take the toolkit's events, turn them into the
//                       controller's calls (OnKey, Do, Press, HoldDown, Release, Close), and
//                       present what changed (the controller's Revision(), the LCD's Changes()).
//                       Between boots, while the device is off, the program calls it the same
//                       way (with no board: Controller::Board() is null).
//   WakeFd(), NextService(now)  as for any pacer client: the descriptor whose input wakes it, and
//                       when it wants to be serviced without input.
//   Stop()              give the screen back; say on the terminal what must stay (the console
//                       text, the messages kept aside).
#pragma once

#include "sim/run/Pacer.h"

#include <string>

namespace sim {

class Controller;

class Shell : public PacerClient {
public:
    virtual bool Start(Controller& controller, std::string* error) = 0;
    virtual void Stop() = 0;
    // Whether the shell kept the error stream aside while it ran (the terminal): main then
    // leaves its messages to Stop().
    virtual bool HoldsErrorStream() const { return false; }
};

} // namespace sim
