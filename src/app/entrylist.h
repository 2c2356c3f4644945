// The browser's list: the entries of one folder (its subfolders, its .m3u and .m3u8 playlists and
// its .mp3 tracks) or of one playlist, in the order the directory search and the playlist deliver
// them. A track shows by its tags' title (ID3_ReadTitles), else by its name; a playlist line in
// UTF-8 as the folder shows its file.
// Each entry owns heap copies of its two texts, released when the list is cleared.
#pragma once

#include <stdint.h>

#define MAX_ENTRIES 256
// Paths of folders and playlists are held in buffers of this size.
#define ENTRY_PATH_SIZE 80
// The longest current folder the platform keeps (without drive and leading backslash).
#define ENTRY_FOLDER_MAX 63
// The longest playlist line read at once; a longer line is taken in pieces of this length.
#define PLAYLIST_LINE_LENGTH 131

#define ENTRY_FOLDER 'D'
#define ENTRY_PLAYLIST 'L'
#define ENTRY_TRACK 'C'

struct ENTRY {
    int16_t number; // track number from 1 in list order; 0 for folders and playlists
    char kind;      // ENTRY_FOLDER (also ".."), ENTRY_PLAYLIST or ENTRY_TRACK
    char* name;     // what is opened or entered
    char* dispname; // what the list shows
};

extern ENTRY entries[MAX_ENTRIES];
extern int16_t entryCount;
// The number the next track gets: one more than the tracks listed.
extern int16_t nextNumber;

void ClearEntries(void);
// Empties the list as at power-on, without releasing the texts (the heap they came from is gone
// with the last run). The firmware's cold start calls it.
void ColdStartEntries(void);
// True when ".M3U" (upper case) occurs anywhere in the path.
bool IsPlaylistPath(const char* path);
// True for a stream address: "http:" in any case.
bool IsStreamLine(const char* line);
// Enters the folder (the current folder stays when it cannot be entered), makes path the full
// current folder, and appends its subfolders, playlists and tracks. No ".." in the root.
void ScanFolder(char path[ENTRY_PATH_SIZE], const char* root);
// Appends ".." and the playlist's tracks; the current folder does not change.
void LoadPlaylist(const char* path);
// The display name given by a "#QARVO dispname=" line among the playlist's first ten lines, cut
// to size - 1 characters; empty when there is none.
void ReadDispName(const char* path, char* out, int16_t size);
