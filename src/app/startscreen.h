// The start-up screen: the program's name and version on the LCD.
//
// Until the file browser takes over the time between start-up and shutdown, this screen holds
// it for a few seconds, in passes of about 100 ms as the browser makes them: the screen is
// composed, the dimmer box overlaid while it is due, the frame sent. The console key 'd' does
// what the remote's DIMMER key does (one step of the backlight brightness, with the dimmer box)
// and starts the seconds again; any other console key ends the screen at once.
#pragma once

void ShowStartScreen(const char* name, double version);
