// The system's assertion report: "Assertion failed: <expression>, file <source>, line <n>" on
// the error console, then the program aborts. The source path and line are the ones each module
// reports (its DOS source path without extension), given with the check.
#pragma once

#include "../../platform/compiler.h"

PLATFORM_NORETURN void ASSERT_Fail(const char* expression, const char* file, int line);

#define ASSERT_CHECK(condition, text, file, line)                                                  \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            ASSERT_Fail(text, file, line);                                                         \
        }                                                                                          \
    } while (0)
