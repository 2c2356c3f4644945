// The console half of the firmware's doorway: the controller's standard output and error
// streams (the network console) and its keyboard.
#pragma once

#include "compiler.h"

#include <stdarg.h>

// Formatted text to the standard output; returns the number of characters written.
int CON_Printf(const char* format, ...) PLATFORM_PRINTF(1, 2);
int CON_VPrintf(const char* format, va_list args);
// Formatted text to the error stream.
int CON_ErrPrintf(const char* format, ...) PLATFORM_PRINTF(1, 2);
// The system's message for the last failed file operation on the error stream, after
// "prefix: " (nothing before it when the prefix is empty), ended by a line feed (perror).
void CON_PrintError(const char* prefix);

// True while a key waits on the console.
int CON_KeyHit(void);
// The next console key, waiting for one.
int CON_GetKey(void);
