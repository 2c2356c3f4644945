#include "heap.h"

#include <string.h>

char* HEAP_StrDup(const char* text) {
    size_t length = strlen(text);
    char* copy = (char*)HEAP_Alloc(length + 1);
    if (copy != NULL) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}
