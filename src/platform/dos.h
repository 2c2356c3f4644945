// The file-system half of the firmware's doorway: the DOS services of the controller's run-time
// library. Paths are DOS paths (drive letter and colon, backslash separators, names in any
// case). Once opened, a file is an ordinary stdio stream.
#pragma once

#include <stdint.h>
#include <stdio.h>

#define DOS_ATTR_READONLY 0x01
#define DOS_ATTR_HIDDEN 0x02
#define DOS_ATTR_SYSTEM 0x04
#define DOS_ATTR_FOLDER 0x10
#define DOS_ATTR_ARCHIVE 0x20

#define DOS_NAME_SIZE 80

// One directory entry found by DOS_FindFirst / DOS_FindNext (the run-time library's ffblk).
struct DOS_FIND {
    char name[DOS_NAME_SIZE]; // upper case, NUL-terminated
    uint8_t attrib;
    uint32_t size;
    uint16_t handle; // the search in progress; owned by the file system
};

// 0 when an entry was found, -1 when there is none (more).
int DOS_FindFirst(const char* pattern, uint8_t attrib, DOS_FIND* found);
int DOS_FindNext(DOS_FIND* found);

// Drive numbers: 0 = A:, 1 = B:, ...
int DOS_GetDrive(void);
// Selects the current drive; returns the number of drives.
int DOS_SetDrive(int drive);
// 0 on success, -1 when the folder does not exist.
int DOS_ChDir(const char* path);
// The current folder of a drive (0 = current drive, 1 = A:, ...) without drive letter and
// without leading backslash, empty for the root; buffer of at least 64 characters.
// 0 on success, -1 for a drive that does not exist.
int DOS_GetCurDir(int drive, char* folder);
// The full current folder with drive, for example "A:\MP3" or "A:\"; NULL if it does not fit.
char* DOS_GetCwd(char* buffer, int size);

// Opens a file with a stdio mode ("rb", "wt", ...); NULL on failure (see CON_PrintError).
FILE* DOS_Open(const char* path, const char* mode);
// 0 on success, -1 on failure.
int DOS_Remove(const char* path);
int DOS_Rename(const char* from, const char* to);
