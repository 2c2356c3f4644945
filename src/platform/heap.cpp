#include "heap.h"

#include "cost.h"
#include "cpu.h"

#include <string.h>

char* HEAP_StrDup(const char* text) {
    size_t length = strlen(text);
    CPU_Work(COST_STRING_CALL + COST_MEMORY_CALL +
             (uint32_t)length * (COST_STRING_BYTE + COST_COPY_BYTE));
    char* copy = (char*)HEAP_Alloc(length + 1);
    if (copy != NULL) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}
