// The platform check: before the program touches any hardware of its own, it makes sure it runs
// on an IPC@Chip SC12 with BIOS and bootstrap loader new enough, the BIOS features it needs, the
// DMA channels left to the program and the console on the network.
#pragma once

#include <stdint.h>

// Minimum BIOS version: major in the high byte, minor in the low byte (0x0101 is 1.01).
// True when every check passes; otherwise false after printing why the first failing check
// refused. Only reads: it changes nothing and never ends the program itself.
bool CheckPlatform(uint16_t minBiosVersion);
