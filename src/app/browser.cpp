// The browser shows one list at a time (a folder or a playlist) with a highlighted selection,
// moves it with the remote's keys, enters folders and playlists, and plays the tracks by calling
// the player in a loop that advances through the list by the player's result and the repeat
// mode. The selection keys and the end-of-track advance move the highlight down to the last line
// before the list scrolls; the steps after next, previous, a jump and the initial selection keep
// it at most on line 3.
#include "browser.h"

#include "../lib/keys/keyqueue.h"
#include "../lib/video/gfxlcd.h"
#include "../lib/video/sed1520.h"
#include "../platform/console.h"
#include "../platform/dos.h"
#include "../platform/services.h"
#include "../settings/settings.h"
#include "audiocontrol.h"
#include "controlkeys.h"
#include "entrylist.h"
#include "numentry.h"
#include "player.h"
#include "screen.h"

#include <string.h>

#define BROWSER_STEP_ROW_LIMIT 3
#define BROWSER_PASS_MS 100

namespace {

struct BrowserState {
    int16_t rows;
    char root[ENTRY_PATH_SIZE];
    char path[ENTRY_PATH_SIZE];
    int16_t cursor;
    int16_t row;
    bool running;
    int16_t playMode; // 0 not playing, 1 play was just pressed, 2 playing through the list
};

bool IsTrack(int16_t index) {
    return entries[index].kind == ENTRY_TRACK;
}

bool IsFolder(int16_t index) {
    return entries[index].kind == ENTRY_FOLDER;
}

// One step forward that keeps the highlight at most on line 3, and the step back.
void StepForward(BrowserState& s) {
    s.cursor++;
    if (s.row > 0) {
        s.row--;
    }
    if (s.row < BROWSER_STEP_ROW_LIMIT) {
        s.row++;
    }
}

void StepBack(BrowserState& s) {
    s.cursor--;
    if (s.row > 0) {
        s.row--;
    }
    if (s.cursor < 0) {
        s.cursor = (int16_t)(entryCount - 1);
        s.row = BROWSER_STEP_ROW_LIMIT < entryCount - 1 ? BROWSER_STEP_ROW_LIMIT
                                                        : (int16_t)(entryCount - 1);
    }
}

// Selects the track numbered n. When no entry bears it (a number one above the last track),
// the selection stays where it was and false is returned.
bool JumpTo(BrowserState& s, int16_t n) {
    int16_t cursor = s.cursor, row = s.row;
    s.cursor = 0;
    s.row = 0;
    while (s.cursor < entryCount && !(IsTrack(s.cursor) && entries[s.cursor].number == n)) {
        StepForward(s);
    }
    if (s.cursor >= entryCount) {
        s.cursor = cursor;
        s.row = row;
        return false;
    }
    return true;
}

void OpenList(BrowserState& s, NumberEntry& number) {
    ClearEntries();
    if (IsPlaylistPath(s.path)) {
        LoadPlaylist(s.path);
    } else {
        ScanFolder(s.path, s.root);
    }
    // The first track, with the highlight on line 1 when it is not the first entry.
    s.cursor = 0;
    s.row = 0;
    for (int16_t steps = 0; steps < entryCount - 1 && !IsTrack(s.cursor); steps++) {
        StepForward(s);
    }
    if (entryCount == 0 || !IsTrack(s.cursor)) {
        s.cursor = 0;
        s.row = 0;
    }
    number = NumberEntry(nextNumber);
    s.running = true;
}

void DrawList(const BrowserState& s) {
    const int16_t fh = screen->TextHeight();
    GFX_Clear();
    for (int16_t i = 0; i < s.rows; i++) {
        const int16_t top = (int16_t)((fh + 2) * i);
        GFX_MoveTo(1, (int16_t)(top + 1));
        const int16_t k = (int16_t)(i + s.cursor - s.row);
        if (k < 0 || k >= entryCount) {
            continue;
        }
        if (i == s.row) {
            GFX_SetFill(FILL_SOLID, 1);
            GFX_Bar(0, top, (int16_t)(Screen::Width() - 1), (int16_t)(top + fh + 1));
        }
        const ENTRY& e = entries[k];
        if (e.kind == ENTRY_FOLDER) {
            GFX_Printf("<DIR> ");
        } else if (e.kind == ENTRY_PLAYLIST) {
            GFX_Printf("<List> ");
        } else {
            GFX_Printf("%-3d ", e.number);
        }
        GFX_Printf("%s", e.dispname);
    }
}

// The folder or playlist of the selected entry, from the full current folder. A path that does
// not fit its buffer is refused: cutting it could name some other folder.
bool ComposePath(BrowserState& s) {
    char folder[ENTRY_PATH_SIZE];
    if (DOS_GetCwd(folder, sizeof folder) == 0) {
        folder[0] = 0;
    }
    size_t n = strlen(folder);
    const char* separator = n > 0 && folder[n - 1] == '\\' ? "" : "\\";
    const char* name = entries[s.cursor].name;
    if (n + strlen(separator) + strlen(name) >= sizeof s.path) {
        CON_Printf("path too long, not opened: %s%s%s\n", folder, separator, name);
        return false;
    }
    strcpy(s.path, folder);
    strcat(s.path, separator);
    strcat(s.path, name);
    return true;
}

// The end-of-track advance: the highlight moves down to the last line before the list scrolls.
void Advance(BrowserState& s) {
    s.cursor++;
    if (s.row < s.rows - 1) {
        s.row++;
    }
    if (s.cursor > entryCount - 1) {
        s.cursor = 0;
        s.row = 0;
        if (repeatMode == REPEAT_OFF) {
            s.playMode = 0;
        }
    }
}

void PlaySequence(BrowserState& s, NumberEntry& number) {
    if (entryCount == 0) {
        s.playMode = 0;
        return;
    }
    while (s.playMode != 0) {
        if (s.playMode == 1 && !IsTrack(s.cursor)) {
            // ".." (PLAY on it, or STOP) goes back to the list above, to choose from it.
            const bool up = strcmp(entries[s.cursor].dispname, "..") == 0;
            if (!ComposePath(s)) {
                s.playMode = 0;
                break;
            }
            OpenList(s, number);
            // The new list plays from its first track; a list without one just shows (entering
            // the selected folder again would walk the folders for ever).
            if (up || entryCount == 0 || !IsTrack(s.cursor)) {
                s.playMode = 0;
            }
            continue;
        }
        s.playMode = 2;
        PlayResult result = PlayFile(entries[s.cursor].name, s.cursor, nextNumber);
        switch (result) {
        case PLAY_RESTART:
            break;
        case PLAY_NEXT:
            do {
                StepForward(s);
                if (s.cursor > entryCount - 1) {
                    s.cursor = 0;
                    s.row = 0;
                }
            } while (IsFolder(s.cursor));
            break;
        case PLAY_PREV:
            do {
                StepBack(s);
            } while (IsFolder(s.cursor));
            break;
        case PLAY_STOP:
        case PLAY_OPEN_FAILED:
            s.playMode = 0;
            break;
        case PLAY_DONE:
            if (repeatMode == REPEAT_SINGLE) {
                s.playMode = 0;
            } else if (repeatMode != REPEAT_ONE) {
                do {
                    Advance(s);
                } while (IsFolder(s.cursor));
            }
            break;
        default:
            s.playMode = 0;
            if (result > 0 && JumpTo(s, result)) {
                keyQueue.Push(VK_PLAY);
            }
            break;
        }
    }
}

void HandleKey(BrowserState& s, NumberEntry& number, int16_t code) {
    switch (code) {
    case VK_PLAY:
        s.playMode = 1;
        PlaySequence(s, number);
        break;
    case VK_STOP:
        if (entryCount > 0 && strcmp(entries[0].dispname, "..") == 0) {
            keyQueue.Push(VK_FAST_REWIND);
            keyQueue.Push(VK_PLAY);
        }
        break;
    case VK_PREV:
        if (s.cursor > 0) {
            s.cursor--;
            if (s.row > 0) {
                s.row--;
            }
        }
        break;
    case VK_NEXT:
        if (s.cursor < entryCount - 1) {
            s.cursor++;
            if (s.row < s.rows - 1) {
                s.row++;
            }
        }
        break;
    case VK_FAST_REWIND:
        s.cursor = 0;
        s.row = 0;
        break;
    case VK_FAST_FORWARD:
        s.cursor = (int16_t)(entryCount - 1);
        s.row = s.rows - 1 < entryCount - 1 ? (int16_t)(s.rows - 1) : (int16_t)(entryCount - 1);
        break;
    case VK_POWER:
        s.running = false;
        break;
    default:
        if (!HandleControlKey(code, number)) {
            CON_Printf("VK_KEY [%i] not supported", code);
        }
        break;
    }
}

} // namespace

void Browse(void) {
    BrowserState s;
    NumberEntry number(0);
    // The browser starts with an empty table. Its entries are released whenever the list changes
    // and when it returns; a program switched off while browsing left its entries in a heap that
    // went with it, so they are forgotten here, not released.
    entryCount = 0;
    nextNumber = 1;
    s.rows = (int16_t)(Screen::Height() / (screen->TextHeight() + 2));
    repeatMode = REPEAT_OFF;
    s.root[0] = 0;
    s.playMode = 0;

    const char* root = settings->GetString("SETTINGS", "ROOT");
    if (root[0] != 0) {
        if (root[1] == ':') {
            DOS_SetDrive(root[0] - 'A');
        }
        const bool entered = DOS_ChDir(root) == 0;
        if (DOS_GetCwd(s.root, sizeof s.root) == 0) {
            s.root[0] = 0;
        }
        // The root is then the folder that was current: the user learns why the list is not
        // the music folder.
        if (!entered) {
            CON_Printf("ROOT=%s names no folder: the browser starts in %s\n", root, s.root);
        }
    }
    const char* autoplay = settings->GetString("SETTINGS", "AUTOPLAY");
    if (autoplay[0] != 0 && strlen(autoplay) < sizeof s.path) {
        strcpy(s.path, autoplay);
        keyQueue.Push(VK_PLAY);
    } else {
        if (autoplay[0] != 0) {
            CON_Printf("AUTOPLAY path too long, not opened: %s\n", autoplay);
        }
        if (DOS_GetCwd(s.path, sizeof s.path) == 0) {
            s.path[0] = 0;
        }
    }
    OpenList(s, number);

    while (s.running) {
        DrawList(s);
        audio->ShowOsd();
        screen->ShowDimmer();
        number.Draw();
        LCD_Update();
        RTOS_Sleep(BROWSER_PASS_MS);
        if (CON_KeyHit()) {
            break;
        }
        int16_t n = number.Result();
        if (n > 0) {
            if (JumpTo(s, n)) {
                keyQueue.Push(VK_PLAY);
            }
            number.Clear();
        }
        while (keyQueue.Count() > 0) {
            HandleKey(s, number, keyQueue.Pop());
        }
    }
    // The list's strings go back to the heap with the browser.
    ClearEntries();
}
