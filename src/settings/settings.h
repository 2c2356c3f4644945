// The settings file: every persistent setting of the jukebox, in one text file of sections and
// key lines ("QARVO.INI" next to the program).
//
//   [SETTINGS]
//   VOLUME=75
//   BRIGHTNESS=100
//   [RC_KEYS]
//   PLAY=0x40000c35
//
// The whole file is read into memory once; lookups and stores work on the held lines, and the
// lines are written back, all of them and in their places, when something was stored. Lines
// that are neither a section header nor a key line (blank lines, comments, unknown text) are
// kept untouched.
#pragma once

#include <stddef.h>
#include <stdint.h>

class SettingsFile {
public:
    // The longest path kept, without its terminator.
    enum { PATH_MAX_LENGTH = 79 };
    // The longest held line: a read takes at most this many characters, a stored key line is
    // cut to it.
    enum { LINE_MAX_LENGTH = 119 };
    // The pieces of one physical line that are held; a longer line keeps the file from being
    // written back.
    enum { LINE_MAX_PIECES = 32 };

    SettingsFile();
    // Writes the file back if something was stored (Save), then releases the lines.
    ~SettingsFile();

    // Keeps the path and reads the file; a file that cannot be opened leaves no lines. When the
    // file is missing but the temporary file of an interrupted save is there, that is read. A
    // file too large for the heap leaves no lines, and a physical line longer than
    // LINE_MAX_PIECES pieces is held up to there; either way the console says so and the file
    // is never written back.
    void Load(const char* path);

    bool HasSection(const char* section) const;
    // The value text of the key, or "" when the key is missing; never NULL. It stays valid until
    // the key's line is replaced or the file is loaded again.
    const char* GetString(const char* section, const char* key) const;
    void SetString(const char* section, const char* key, const char* value);
    // A decimal value, cut to its low 16 bits; the default when the key is missing.
    int16_t GetInt(const char* section, const char* key, int16_t defaultValue) const;
    void SetInt(const char* section, const char* key, int16_t value);
    // A hexadecimal value, with or without 0x; the default, sign-extended, when the key is
    // missing or holds no hexadecimal number.
    uint32_t GetHex(const char* section, const char* key, int16_t defaultValue) const;
    // Stored as 0x and lower-case digits without leading zeros.
    void SetHex(const char* section, const char* key, uint32_t value);

    // Writes every line back if something was stored since loading. The new text goes to a
    // temporary file in the same folder first, so a write that cannot complete leaves the
    // previous file whole. A file that was there but could not be read whole is not written,
    // and a temporary file that holds the only copy (the file itself is missing) becomes the
    // file first or is left alone.
    void Save();

    // The path kept by Load.
    const char* Path() const { return path; }

private:
    SettingsFile(const SettingsFile&);
    SettingsFile& operator=(const SettingsFile&);

    int32_t FindSection(const char* section) const;
    int32_t FindKey(const char* section, const char* key) const;

    static void ReleaseLines(void);
    // Inserts a copy of the text; false when the heap has no room (nothing changes then).
    static bool InsertLine(uint32_t index, const char* text, size_t length);

    char path[PATH_MAX_LENGTH + 1];
    uint8_t dirty;
    // The file is there but could not be read whole: it is kept as it is.
    uint8_t readIncomplete;
    // The path given to Load was too long to keep: path holds its beginning, for the messages
    // only, and no file is read or written.
    uint8_t pathRefused;

    // The held lines belong to the class: every instance shares them.
    static char** lines;
    // The length of each held line: a line may hold a NUL, written back as it was read.
    static uint8_t* lineLengths;
    static uint32_t lineCount;
    static uint32_t lineCapacity;
};

// The settings of the running program, set once during start-up.
extern SettingsFile* settings;
