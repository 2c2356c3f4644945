// The program's standard descriptors made safe before anything else is opened: one the caller
// closed (qarvo >&-) is opened on /dev/null, so that no file the program opens later (a WAV,
// a VCD) takes its number and gets the console's text or the warnings written into it.
#pragma once

namespace sim {

void OpenClosedStandardDescriptors();

} // namespace sim
