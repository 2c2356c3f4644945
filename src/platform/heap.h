// The heap half of the firmware's doorway: the run-time library's malloc family. On the chip the
// large memory model's malloc and farmalloc draw from one heap; on the board these blocks come
// from the same far heap as CPU_FarAlloc, under the same limit, so a program that runs out of
// memory on the chip runs out here as well. Every heap block of the firmware comes from here.
#pragma once

#include <stddef.h>

// A block of at least the given size, aligned for any object; NULL when the heap cannot
// supply it (malloc).
void* HEAP_Alloc(size_t bytes);
// Gives a block of HEAP_Alloc or HEAP_Realloc back; NULL is ignored (free).
void HEAP_Free(void* block);
// The block moved to one of the new size with its contents up to the smaller size; NULL when
// that cannot be had, and then the old block stays as it was. A NULL block allocates; a size
// of 0 frees the block and gives NULL (realloc).
void* HEAP_Realloc(void* block, size_t bytes);
// A copy of the text in a new block; NULL when the heap cannot supply it (strdup).
char* HEAP_StrDup(const char* text);
