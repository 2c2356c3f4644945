// What the firmware asks of its compiler beyond plain C++, named once so that a compiler without
// it defines the names empty and the rest of the firmware compiles unchanged.
#pragma once

// A function that never returns to its caller (abort, exit, the assertion report).
#if __cplusplus >= 201103L
#define PLATFORM_NORETURN [[noreturn]]
#elif defined(__GNUC__)
#define PLATFORM_NORETURN __attribute__((noreturn))
#else
#define PLATFORM_NORETURN
#endif

// A printf-style function: its format string is parameter number formatIndex (from 1), the values
// start at firstValue, and the compiler checks them against the format.
#if defined(__GNUC__)
#define PLATFORM_PRINTF(formatIndex, firstValue)                                                   \
    __attribute__((format(printf, formatIndex, firstValue)))
#else
#define PLATFORM_PRINTF(formatIndex, firstValue)
#endif

// Defined when the firmware is compiled for the controller itself (the 16-bit compilers of the
// platform), not for the virtual board.
#if defined(__BORLANDC__) || defined(__TURBOC__)
#define PLATFORM_ON_CHIP 1
#endif
