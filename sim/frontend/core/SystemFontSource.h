// The system font's text source (the form tools/mkfont reads), as the build found it.
#pragma once

namespace sim {

const char* SystemFontSource();

} // namespace sim
