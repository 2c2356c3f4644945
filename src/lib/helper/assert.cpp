#include "assert.h"

#include "../../platform/console.h"
#include "../../platform/cpu.h"

void ASSERT_Fail(const char* expression, const char* file, int line) {
    CON_ErrPrintf("Assertion failed: %s, file %s, line %d\n", expression, file, line);
    CPU_Abort();
}
