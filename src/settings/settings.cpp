#include "settings.h"

#include "../platform/console.h"
#include "../platform/cost.h"
#include "../platform/cpu.h"
#include "../platform/dos.h"
#include "../platform/heap.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

SettingsFile* settings = NULL;

char** SettingsFile::lines = NULL;
uint32_t SettingsFile::lineCount = 0;
uint32_t SettingsFile::lineCapacity = 0;
uint8_t* SettingsFile::lineLengths = NULL;

namespace {

// The ö is the single byte 0xF6 of the console's character set.
const char kOpenFailed[] = "\"%s\" konnte nicht ge\xF6"
                           "ffnet werden!";

// A copy of the text, NUL-terminated; NULL when the heap has no room.
char* CopyText(const char* text, size_t length) {
    char* copy = (char*)HEAP_Alloc(length + 1);
    if (copy != NULL) {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Reads what fgets would read into a buffer of LINE_MAX_LENGTH + 1 bytes (up to and including a
// line feed, at most LINE_MAX_LENGTH bytes), but counts the bytes, so that a NUL among them is
// kept. 0 at the end of the file.
size_t ReadPiece(FILE* file, char* buffer, size_t size) {
    size_t n = 0;
    while (n < size) {
        int c = getc(file);
        if (c == EOF) {
            break;
        }
        buffer[n++] = (char)c;
        if (c == '\n') {
            break;
        }
    }
    CPU_Work(COST_LINE_CALL + (uint32_t)n * COST_PARSE_BYTE);
    return n;
}

// True when line is exactly "[" + section + "]".
bool IsHeaderOf(const char* line, const char* section) {
    size_t n = strlen(section);
    CPU_Work(2 * COST_STRING_CALL + (uint32_t)n * COST_STRING_BYTE);
    return line[0] == '[' && strncmp(line + 1, section, n) == 0 && line[n + 1] == ']' &&
           line[n + 2] == '\0';
}

// The value of a key line: the text after its first '='.
const char* ValueOf(const char* line) {
    return strchr(line, '=') + 1;
}

// The temporary file a save writes first: the settings path with the extension $$$ in place of
// its own (TMP for a file whose own extension is $$$).
void TempPathOf(const char* path, char* temp, size_t size) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == ':') {
            name = p + 1;
        }
    }
    const char* dot = strrchr(name, '.');
    size_t base = dot != NULL ? (size_t)(dot - path) : strlen(path);
    const char* extension = dot != NULL && strcmp(dot + 1, "$$$") == 0 ? ".TMP" : ".$$$";
    snprintf(temp, size, "%.*s%s", (int)base, path, extension);
}

bool FileExists(const char* path) {
    DOS_FIND found;
    return DOS_FindFirst(path,
                         DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_FOLDER |
                             DOS_ATTR_ARCHIVE,
                         &found) == 0;
}

// A file, not a folder, is there by that name.
bool IsFile(const char* path) {
    DOS_FIND found;
    return DOS_FindFirst(path,
                         DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE,
                         &found) == 0 &&
           (found.attrib & DOS_ATTR_FOLDER) == 0;
}

} // namespace

// A new object starts a new list. It does not release what the list held before: the lines are
// released by the destructor, and a program that was switched off without its destructors left
// its lines in a heap that went with it.
SettingsFile::SettingsFile() : dirty(0), readIncomplete(0), pathRefused(0) {
    path[0] = '\0';
    lines = NULL;
    lineLengths = NULL;
    lineCount = 0;
    lineCapacity = 0;
}

SettingsFile::~SettingsFile() {
    Save();
    ReleaseLines();
}

void SettingsFile::ReleaseLines(void) {
    for (uint32_t i = 0; i < lineCount; ++i) {
        HEAP_Free(lines[i]);
    }
    HEAP_Free(lines);
    HEAP_Free(lineLengths);
    lines = NULL;
    lineLengths = NULL;
    lineCount = 0;
    lineCapacity = 0;
}

bool SettingsFile::InsertLine(uint32_t index, const char* text, size_t length) {
    if (lineCount == lineCapacity) {
        uint32_t capacity = lineCapacity == 0 ? 16 : lineCapacity * 2;
        if (capacity < lineCapacity || (size_t)capacity > (size_t)-1 / sizeof(char*)) {
            return false;
        }
        char** grown = (char**)HEAP_Realloc(lines, (size_t)capacity * sizeof(char*));
        if (grown == NULL) {
            return false;
        }
        lines = grown;
        uint8_t* grownLengths = (uint8_t*)HEAP_Realloc(lineLengths, capacity);
        if (grownLengths == NULL) {
            return false;
        }
        lineLengths = grownLengths;
        lineCapacity = capacity;
    }
    char* line = CopyText(text, length);
    if (line == NULL) {
        return false;
    }
    memmove(&lines[index + 1], &lines[index], (size_t)(lineCount - index) * sizeof(char*));
    memmove(&lineLengths[index + 1], &lineLengths[index], lineCount - index);
    lines[index] = line;
    lineLengths[index] = (uint8_t)length;
    ++lineCount;
    return true;
}

void SettingsFile::Load(const char* newPath) {
    // A path that does not fit is not kept cut short: that would read and later write another
    // file. It is treated as a file that cannot be opened; what is kept of it only names it in
    // the messages.
    pathRefused = strlen(newPath) > PATH_MAX_LENGTH;
    if (pathRefused) {
        snprintf(path, sizeof path, "%.*s...", PATH_MAX_LENGTH - 3, newPath);
    } else {
        strcpy(path, newPath);
    }
    dirty = 0;
    readIncomplete = 0;
    ReleaseLines();

    FILE* file = pathRefused ? NULL : DOS_Open(path, "rb");
    if (file == NULL && !pathRefused && !FileExists(path)) {
        // A save interrupted after removing the old file left the settings in the temporary
        // file only: that is the file now.
        char temp[PATH_MAX_LENGTH + 1 + 4];
        TempPathOf(path, temp, sizeof temp);
        file = IsFile(temp) ? DOS_Open(temp, "rb") : NULL;
        if (file != NULL) {
            CON_Printf("\"%s\" is missing, the settings are read from \"%s\".\n", path, temp);
        }
    }
    if (file == NULL) {
        CON_Printf(kOpenFailed, newPath);
        // A file that is there but cannot be read is not replaced by what little is held.
        readIncomplete = !pathRefused && FileExists(path);
        return;
    }
    char buffer[LINE_MAX_LENGTH];
    uint16_t pieces = 0; // of the physical line being read
    uint32_t physical = 1;
    bool skipped = false;
    size_t length;
    while ((length = ReadPiece(file, buffer, sizeof buffer)) > 0) {
        const bool ends = buffer[length - 1] == '\n';
        if (ends) {
            --length;
        }
        if (length > 0 && buffer[length - 1] == '\r') {
            --length;
        }
        // The pieces of a line beyond its first few are not held: no setting is that long,
        // and a line of megabytes would take the whole heap.
        if (++pieces <= LINE_MAX_PIECES) {
            if (!InsertLine(lineCount, buffer, length)) {
                // The start-up cannot go on with part of the settings; with none it can.
                ReleaseLines();
                fclose(file);
                readIncomplete = 1;
                CON_Printf("\"%s\" does not fit into memory: the settings are not read, the "
                           "file is kept as it is.\n",
                           path);
                return;
            }
        } else if (!skipped) {
            skipped = true;
            CON_Printf("\"%s\": line %lu is longer than %d characters: the rest of it is not "
                       "read, the file is kept as it is.\n",
                       path, (unsigned long)physical, (int)LINE_MAX_PIECES * (int)LINE_MAX_LENGTH);
        }
        if (ends) {
            pieces = 0;
            ++physical;
        }
    }
    if (ferror(file) || skipped) {
        readIncomplete = 1;
    }
    fclose(file);
}

int32_t SettingsFile::FindSection(const char* section) const {
    for (uint32_t i = 0; i < lineCount; ++i) {
        if (IsHeaderOf(lines[i], section)) {
            return (int32_t)i;
        }
    }
    return -1;
}

// The key's line: the first line of the section that begins with the key name and holds a '='.
// A line that begins with the key name but has no '=' is no key line; it is passed over like
// any other unknown line, so that lookups give their defaults and a store adds a proper line.
int32_t SettingsFile::FindKey(const char* section, const char* key) const {
    int32_t header = FindSection(section);
    if (header < 0) {
        return -1;
    }
    size_t n = strlen(key);
    for (uint32_t i = (uint32_t)header + 1; i < lineCount && lines[i][0] != '['; ++i) {
        CPU_Work(2 * COST_STRING_CALL + (uint32_t)n * COST_STRING_BYTE);
        if (strncmp(lines[i], key, n) == 0 && strchr(lines[i], '=') != NULL) {
            return (int32_t)i;
        }
    }
    return -1;
}

bool SettingsFile::HasSection(const char* section) const {
    return FindSection(section) >= 0;
}

const char* SettingsFile::GetString(const char* section, const char* key) const {
    int32_t i = FindKey(section, key);
    return i < 0 ? "" : ValueOf(lines[i]);
}

int16_t SettingsFile::GetInt(const char* section, const char* key, int16_t defaultValue) const {
    int32_t i = FindKey(section, key);
    if (i < 0) {
        return defaultValue;
    }
    // A long has 32 bits on the controller: out-of-range text saturates there.
    long value = strtol(ValueOf(lines[i]), NULL, 10);
    if (value > 0x7FFFFFFFL) {
        value = 0x7FFFFFFFL;
    } else if (value < -0x7FFFFFFFL - 1) {
        value = -0x7FFFFFFFL - 1;
    }
    return (int16_t)(uint16_t)((uint32_t)value & 0xFFFFu);
}

// Reads the value as the conversion "%lx" does: leading white space, an optional sign, an
// optional 0x or 0X, then hexadecimal digits in either case; a value beyond 32 bits saturates
// as the controller's 32-bit conversion does. Text without a hexadecimal digit gives the
// default.
uint32_t SettingsFile::GetHex(const char* section, const char* key, int16_t defaultValue) const {
    uint32_t fallback = (uint32_t)(int32_t)defaultValue;
    int32_t i = FindKey(section, key);
    if (i < 0) {
        return fallback;
    }
    const char* s = ValueOf(lines[i]);
    while (isspace((unsigned char)*s)) {
        ++s;
    }
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && isxdigit((unsigned char)s[2])) {
        s += 2;
    }
    if (!isxdigit((unsigned char)*s)) {
        return fallback;
    }
    uint32_t value = 0;
    bool saturated = false;
    for (; isxdigit((unsigned char)*s); ++s) {
        uint32_t digit =
            (uint32_t)(isdigit((unsigned char)*s) ? *s - '0'
                                                  : tolower((unsigned char)*s) - 'a' + 10);
        if (value > 0x0FFFFFFFu) {
            saturated = true;
        }
        value = (value << 4) | digit;
    }
    if (saturated) {
        return 0xFFFFFFFFu;
    }
    return negative ? 0u - value : value;
}

void SettingsFile::SetString(const char* section, const char* key, const char* value) {
    dirty = 1;
    char text[LINE_MAX_LENGTH + 1];
    snprintf(text, sizeof text, "%s=%s", key, value);
    const size_t length = strlen(text);

    bool stored;
    int32_t i = FindKey(section, key);
    int32_t header = i >= 0 ? -1 : FindSection(section);
    if (i >= 0) {
        char* line = CopyText(text, length);
        stored = line != NULL;
        if (stored) {
            HEAP_Free(lines[i]);
            lines[i] = line;
            lineLengths[i] = (uint8_t)length;
        }
    } else if (header >= 0) {
        stored = InsertLine((uint32_t)header + 1, text, length);
    } else {
        char headerLine[LINE_MAX_LENGTH + 1];
        snprintf(headerLine, sizeof headerLine, "[%s]", section);
        stored = InsertLine(lineCount, headerLine, strlen(headerLine));
        if (stored && !InsertLine(lineCount, text, length)) {
            // No header without its key.
            HEAP_Free(lines[--lineCount]);
            stored = false;
        }
    }
    if (!stored) {
        // The jukebox goes on with the value in use; the file keeps the one it had.
        CON_Printf("out of memory: %s of [%s] not stored\n", key, section);
    }
}

void SettingsFile::SetInt(const char* section, const char* key, int16_t value) {
    char text[8];
    snprintf(text, sizeof text, "%d", (int)value);
    SetString(section, key, text);
}

void SettingsFile::SetHex(const char* section, const char* key, uint32_t value) {
    char text[12];
    snprintf(text, sizeof text, "0x%lx", (unsigned long)value);
    SetString(section, key, text);
}

void SettingsFile::Save() {
    if (!dirty) {
        return;
    }
    dirty = 0;
    if (readIncomplete) {
        // Writing back would lose the lines that could not be read.
        CON_Printf("\"%s\" could not be read completely and is not written back.\n", path);
        return;
    }
    CON_Printf("Write %s\n", path);

    char temp[PATH_MAX_LENGTH + 1 + 4];
    TempPathOf(path, temp, sizeof temp);
    const bool usable = !pathRefused && path[0] != '\0';
    if (usable && !FileExists(path) && IsFile(temp)) {
        // The temporary file is the only copy of the settings: it becomes the file before a
        // new temporary file is written, or stays untouched.
        if (DOS_Rename(temp, path) != 0) {
            CON_Printf("\"%s\" holds the only copy of the settings and is not overwritten.\n",
                       temp);
            return;
        }
    }
    // An old file is replaced through the temporary file, so that a failed write leaves it
    // whole; with none there is nothing to keep, and the file is written as it is.
    const bool replacing = usable && IsFile(path);
    const char* target = replacing ? temp : path;
    FILE* file = usable ? DOS_Open(target, "wt") : NULL;
    if (file == NULL) {
        CON_Printf(kOpenFailed, target);
        CON_Printf("\n");
        return;
    }
    bool written = true;
    for (uint32_t i = 0; i < lineCount && written; ++i) {
        // Byte for byte, a NUL in a line included.
        written =
            fwrite(lines[i], 1, lineLengths[i], file) == lineLengths[i] && fputc('\n', file) != EOF;
    }
    if (fflush(file) != 0 || ferror(file)) {
        written = false;
    }
    if (fclose(file) != 0) {
        written = false;
    }
    if (!written) {
        DOS_Remove(target);
        if (replacing) {
            CON_Printf("\"%s\" could not be written, the previous file is kept.\n", path);
        } else {
            CON_Printf("\"%s\" could not be written.\n", path);
        }
        return;
    }
    if (!replacing) {
        return;
    }
    // The file system renames onto no existing file: the old file goes first.
    if (DOS_Remove(path) != 0 && FileExists(path)) {
        DOS_Remove(temp);
        CON_Printf("\"%s\" could not be replaced, the previous file is kept.\n", path);
        return;
    }
    if (DOS_Rename(temp, path) != 0) {
        // The old file is gone: the temporary file holds the only copy and stays.
        CON_Printf("\"%s\" could not be replaced, the settings are in \"%s\".\n", path, temp);
    }
}
