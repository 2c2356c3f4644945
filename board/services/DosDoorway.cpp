// Placeholder file-system doorway until the DOS model lands: every operation fails.
#include "../../src/platform/console.h"
#include "../../src/platform/dos.h"
#include "../Board.h"

int DOS_FindFirst(const char*, uint8_t, DOS_FIND*) {
    return -1;
}
int DOS_FindNext(DOS_FIND*) {
    return -1;
}
int DOS_GetDrive(void) {
    return 0;
}
int DOS_SetDrive(int) {
    return 1;
}
int DOS_ChDir(const char*) {
    return -1;
}
int DOS_GetCurDir(int, char* folder) {
    folder[0] = '\0';
    return 0;
}
char* DOS_GetCwd(char* buffer, int size) {
    if (size < 4) {
        return nullptr;
    }
    snprintf(buffer, static_cast<size_t>(size), "A:\\");
    return buffer;
}
FILE* DOS_Open(const char*, const char*) {
    return nullptr;
}
int DOS_Remove(const char*) {
    return -1;
}
int DOS_Rename(const char*, const char*) {
    return -1;
}
void CON_PrintError(const char* prefix) {
    if (prefix != nullptr && prefix[0] != '\0') {
        CON_ErrPrintf("%s: ", prefix);
    }
    CON_ErrPrintf("No such file or directory\n");
}
