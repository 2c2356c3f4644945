// Small diagnostic helpers: the program's own folder, a one-line text progress indicator and a
// hexadecimal dump of memory on the console.
#pragma once

#include "../../platform/cpu.h"

#include <stdint.h>

// Size of the folder buffer ProgramFolder fills.
#define MISC_FOLDER_SIZE 80

// The folder of the program started as programPath (argv[0]), in drive-letter form and ending
// in '\', so that a file name can be appended: A:\MP3\PLAYER.EXE gives A:\MP3\ ; a relative
// path is taken from the current folder of its drive. A folder that would not fit the buffer
// (79 characters and the terminator) gives the root of the drive, for example A:\ .
void ProgramFolder(const char* programPath, char folder[MISC_FOLDER_SIZE]);

// "====------ 45% |": ten marks of which the share done are '=', the percentage and a wheel
// character that turns by one on every call. The text lives in a static buffer that every call
// overwrites. An empty range (maximum equal to minimum) counts as done once value reaches it.
const char* ProgressBar(float value, float minimum, float maximum);
// The progress bar's wheel back at its first spoke, as at power-on.
void ProgressBarColdStart(void);

// Prints count bytes of far memory from address as rows of 16 bytes: offset, hexadecimal
// bytes, printable characters.
void HexDump(FARPTR address, uint16_t count);
