#include "entrylist.h"

#include "../lib/audio/id3titles.h"
#include "../lib/helper/latin1.h"
#include "../lib/video/gfxlcd.h"
#include "../lib/video/sed1520.h"
#include "../platform/console.h"
#include "../platform/cost.h"
#include "../platform/cpu.h"
#include "../platform/dos.h"
#include "../platform/heap.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

ENTRY entries[MAX_ENTRIES];
int16_t entryCount = 0;
int16_t nextNumber = 1;

static const char kDispNameMarker[] = "#QARVO dispname=";
#define DISPNAME_MARKER_LENGTH (sizeof kDispNameMarker - 1)
#define DISPNAME_LINES 10
#define TAG_READ_BUFFER 512

// The list being filled has said that it is full.
static bool fullSaid = false;

void ColdStartEntries(void) {
    memset(entries, 0, sizeof entries);
    entryCount = 0;
    nextNumber = 1;
    fullSaid = false;
}

// True when the table holds MAX_ENTRIES entries: another entry found for the list is not shown,
// and the console says so once per list.
static bool ListFull(const char* path) {
    if (entryCount < MAX_ENTRIES) {
        return false;
    }
    if (!fullSaid) {
        fullSaid = true;
        CON_Printf("%s holds more than the list's %d entries: the rest is not shown.\n", path,
                   MAX_ENTRIES);
    }
    return true;
}

// The entry is counted only when both its texts could be copied.
static void AppendEntry(char kind, const char* name, const char* dispname) {
    if (entryCount >= MAX_ENTRIES) {
        return;
    }
    ENTRY& entry = entries[entryCount];
    entry.name = HEAP_StrDup(name);
    entry.dispname = entry.name != 0 ? HEAP_StrDup(dispname) : 0;
    if (entry.dispname == 0) {
        CON_Printf("Zu wenig Speicher!\n");
        HEAP_Free(entry.name);
        entry.name = 0;
        return;
    }
    entry.kind = kind;
    entry.number = 0;
    if (kind == ENTRY_TRACK) {
        entry.number = nextNumber++;
    }
    entryCount++;
}

void ClearEntries(void) {
    for (int16_t i = 0; i < entryCount; i++) {
        HEAP_Free(entries[i].name);
        HEAP_Free(entries[i].dispname);
        entries[i].name = 0;
        entries[i].dispname = 0;
    }
    entryCount = 0;
    nextNumber = 1;
    fullSaid = false;
}

bool IsPlaylistPath(const char* path) {
    return strstr(path, ".M3U") != 0;
}

bool IsStreamLine(const char* line) {
    static const char kScheme[] = "HTTP:";
    for (int i = 0; kScheme[i] != 0; i++) {
        if (toupper((unsigned char)line[i]) != kScheme[i]) {
            return false;
        }
    }
    return true;
}

// A playlist's name as the folder lists it: it ends in ".M3U" or ".M3U8".
static bool IsPlaylistName(const char* name) {
    const size_t n = strlen(name);
    return (n >= 4 && strcmp(name + n - 4, ".M3U") == 0) ||
           (n >= 5 && strcmp(name + n - 5, ".M3U8") == 0);
}

// A playlist line in UTF-8 names its file by the host's name: it is shown, and opened, as the
// folder shows that file (its leaf by the name the folder lists it by, which is unique where
// several host names look alike; the folders before it in Latin-1). False when the folder does
// not list it, or the line is not UTF-8: then the line stands as it is.
static bool FolderName(const char* line, char* name, char* shown) {
    if (!LAT1_IsUtf8(line)) {
        return false;
    }
    DOS_FIND found;
    if (DOS_FindFirst(line, 0, &found) != 0) {
        return false;
    }
    const char* leaf = line;
    for (const char* p = line; *p != 0; p++) {
        if (*p == '\\' || *p == '/' || (*p == ':' && p == line + 1)) {
            leaf = p + 1;
        }
    }
    const size_t dir = (size_t)(leaf - line);
    if (dir + strlen(found.name) >= ENTRY_PATH_SIZE) {
        return false;
    }
    memcpy(name, line, dir);
    strcpy(name + dir, found.name);
    LAT1_FromUtf8(name, shown, ENTRY_PATH_SIZE);
    return true;
}

// The scan's progress on the LCD: the entries found so far.
static void ShowCount(void) {
    GFX_Clear();
    GFX_MoveTo(0, 0);
    GFX_Printf("%d files..", entryCount);
    LCD_Update();
}

// The track's tags: tagged tells whether their title (even an empty one) is shown in place of
// the file's name. False when the file cannot be opened.
static bool ReadTitle(const char* path, ID3_TITLES& tag, bool& tagged) {
    FILE* file = DOS_Open(path, "rb");
    if (file == 0) {
        return false;
    }
    // The tags are read in small pieces here and there in the file: a small buffer is filled
    // the fewer bytes from the card at each seek.
    static char buffer[TAG_READ_BUFFER];
    setvbuf(file, buffer, _IOFBF, sizeof buffer);
    tagged = ID3_ReadTitles(file, tag);
    fclose(file);
    return true;
}

void ScanFolder(char path[ENTRY_PATH_SIZE], const char* root) {
    if (path[0] != 0 && path[1] == ':') {
        DOS_SetDrive(path[0] - 'A');
    }
    if (DOS_ChDir(path) != 0) {
        // The platform keeps a current folder of at most 63 characters (its getcurdir buffer):
        // a longer path cannot be entered, and the list stays where it was.
        const char* folder = path[0] != 0 && path[1] == ':' ? path + 2 : path;
        if (strlen(folder) > 1 + ENTRY_FOLDER_MAX) {
            CON_Printf("%s: longer than a current folder holds (%d characters), not entered\n",
                       path, ENTRY_FOLDER_MAX);
        } else {
            CON_Printf("%s: the folder cannot be entered\n", path);
        }
    }
    char current[ENTRY_PATH_SIZE];
    if (DOS_GetCwd(current, sizeof current) != 0) {
        strcpy(path, current);
    }

    // Each pass stops at the first name that finds the list full.
    DOS_FIND found;
    for (int more = DOS_FindFirst("*.*", 0, &found); more == 0; more = DOS_FindNext(&found)) {
        bool isFolder = (found.attrib & DOS_ATTR_FOLDER) != 0;
        bool skip = strcmp(found.name, ".") == 0 ||
                    (strcmp(found.name, "..") == 0 && strcmp(root, path) == 0);
        if (isFolder && !skip) {
            if (ListFull(path)) {
                break;
            }
            AppendEntry(ENTRY_FOLDER, found.name, found.name);
        }
        ShowCount();
    }
    ShowCount();

    // Playlists: ".m3u", and ".m3u8", the same in UTF-8 as music managers write it.
    for (int more = DOS_FindFirst("*.m3u*", DOS_ATTR_SYSTEM, &found); more == 0 && !ListFull(path);
         more = DOS_FindNext(&found)) {
        if (!IsPlaylistName(found.name)) {
            ShowCount();
            continue;
        }
        char dispname[ENTRY_PATH_SIZE];
        ReadDispName(found.name, dispname, sizeof dispname);
        AppendEntry(ENTRY_PLAYLIST, found.name, dispname[0] != 0 ? dispname : found.name);
        ShowCount();
    }
    ShowCount();

    for (int more = DOS_FindFirst("*.mp3", 0, &found); more == 0 && !ListFull(path);
         more = DOS_FindNext(&found)) {
        ID3_TITLES tag;
        bool tagged = false;
        if (!ReadTitle(found.name, tag, tagged)) {
            CON_PrintError(found.name);
        } else {
            AppendEntry(ENTRY_TRACK, found.name, tagged ? tag.title : found.name);
        }
        ShowCount();
    }
    ShowCount();
}

// Playlists saved as UTF-8 by many editors begin with the byte-order mark EF BB BF: it belongs
// to no line. Anything else at the start is left to be read.
static void SkipByteOrderMark(FILE* list) {
    static const unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
    unsigned char start[sizeof kMark];
    size_t n = fread(start, 1, sizeof start, list);
    if (n != sizeof kMark || memcmp(start, kMark, sizeof kMark) != 0) {
        rewind(list);
    }
}

// Cuts a line feed and then a carriage return from the end of a line.
static void CutLineEnd(char* line) {
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') {
        line[--n] = 0;
    }
    if (n > 0 && line[n - 1] == '\r') {
        line[--n] = 0;
    }
}

void LoadPlaylist(const char* path) {
    AppendEntry(ENTRY_FOLDER, ".", "..");
    FILE* list = DOS_Open(path, "rb");
    if (list == 0) {
        CON_Printf("\"%s\" konnte nicht ge\xF6"
                   "ffnet werden!",
                   path);
        return;
    }
    char line[PLAYLIST_LINE_LENGTH + 1];
    SkipByteOrderMark(list);
    while (fgets(line, sizeof line, list) != 0) {
        CPU_Work(COST_LINE_CALL + (uint32_t)strlen(line) * COST_PARSE_BYTE);
        // A line longer than a read is refused whole: its pieces taken as lines of their own
        // could name some other file.
        if (strchr(line, '\n') == 0 && !feof(list)) {
            int c = fgetc(list);
            if (c != '\n' && c != EOF) {
                CON_Printf("playlist line too long, skipped: %.40s...\n", line);
                while ((c = fgetc(list)) != EOF && c != '\n') {
                }
                continue;
            }
        }
        if (line[0] == '#') {
            continue;
        }
        CutLineEnd(line);
        if (IsStreamLine(line)) {
            if (ListFull(path)) {
                break;
            }
            AppendEntry(ENTRY_TRACK, line, line);
            continue;
        }
        // Paths are held in 80-character buffers by whoever opens the entry.
        if (strlen(line) >= ENTRY_PATH_SIZE) {
            CON_Printf("playlist path too long, skipped: %.40s...\n", line);
            continue;
        }
        ID3_TITLES tag;
        bool tagged = false;
        if (ReadTitle(line, tag, tagged)) {
            if (ListFull(path)) {
                break;
            }
            char name[ENTRY_PATH_SIZE], shown[ENTRY_PATH_SIZE];
            if (FolderName(line, name, shown)) {
                AppendEntry(ENTRY_TRACK, name, tagged ? tag.title : shown);
            } else {
                AppendEntry(ENTRY_TRACK, line, tagged ? tag.title : line);
            }
        }
    }
    fclose(list);
}

void ReadDispName(const char* path, char* out, int16_t size) {
    if (size <= 0) {
        return;
    }
    out[0] = 0;
    FILE* list = DOS_Open(path, "rb");
    if (list == 0) {
        return;
    }
    char line[PLAYLIST_LINE_LENGTH + 1];
    SkipByteOrderMark(list);
    for (int i = 0; i < DISPNAME_LINES && fgets(line, sizeof line, list) != 0; i++) {
        CPU_Work(COST_LINE_CALL + (uint32_t)strlen(line) * COST_PARSE_BYTE);
        if (strncmp(line, kDispNameMarker, DISPNAME_MARKER_LENGTH) == 0) {
            CutLineEnd(line);
            const char* name = line + DISPNAME_MARKER_LENGTH;
            size_t n = strlen(name);
            if (n > (size_t)size - 1) {
                n = (size_t)size - 1;
            }
            memcpy(out, name, n);
            out[n] = 0;
            break;
        }
    }
    fclose(list);
}
