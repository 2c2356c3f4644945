#include "playerscreen.h"

#include "../lib/helper/latin1.h"
#include "../lib/video/gfxlcd.h"
#include "popup.h"
#include "screen.h"

#include <stdio.h>
#include <string.h>

// Four numbers of up to eleven characters, three separators and the end.
static char timeText[4 * 11 + 3 + 1];

static const char* const kRepeatLabels[] = {0, "Rep. 1", "Rep. A", "Single"};

PlayerScreen::PlayerScreen()
    : titleWidth(0), playingMs(0), playingBytes(0), scroll(0), scrollDir(0) {
    artist[0] = 0;
    titleText[0] = 0;
}

void PlayerScreen::Prepare(const ID3_TITLES& tag, bool tagged, const char* fileName) {
    snprintf(artist, sizeof artist, "%s", tag.artist);
    if (!tagged && LAT1_IsUtf8(fileName)) {
        // A playlist's line naming folders in UTF-8: shown as the list shows it.
        LAT1_FromUtf8(fileName, titleText, sizeof titleText);
    } else {
        snprintf(titleText, sizeof titleText, "%s", tagged ? tag.title : fileName);
    }
    titleWidth = screen->TextWidth(titleText);
    playingMs = 0;
    playingBytes = 0;
    scroll = 0;
    scrollDir = Screen::Width() >= titleWidth ? 0 : -1;
}

void PlayerScreen::SetPlayingTime(int32_t milliseconds, int32_t bytes) {
    playingMs = milliseconds > 0 ? milliseconds : 0;
    playingBytes = bytes > 0 ? bytes : 0;
}

void PlayerScreen::Draw(int64_t pos, int64_t len, const MPEG_INFO& info, int16_t index,
                        int16_t repeatMode, bool paused) {
    const int16_t w = Screen::Width(), h = Screen::Height(), fh = screen->TextHeight();
    GFX_Clear();

    // The title moves a pixel a pass: left until its right end is one pixel inside the glass,
    // then right until it stands at x = 1.
    scroll = (int16_t)(scroll + scrollDir);
    if (scroll > 0) {
        scrollDir = -1;
    }
    if (scrollDir != 0 && titleWidth - w < -scroll) {
        scrollDir = 1;
    }
    GFX_OutTextXY(0, 0, artist);
    GFX_OutTextXY(scroll, artist[0] == 0 ? 0 : (int16_t)(fh + 1), titleText);

    const int16_t line = (int16_t)(h - fh - 2);
    GFX_SetFill(FILL_SOLID, 1);
    GFX_Rectangle(0, (int16_t)(h - fh - 4), (int16_t)(w - 1), (int16_t)(h - 1));
    if (len != 0) {
        // In 64 bits: a 32-bit product overflows for files beyond 18 MB.
        int64_t filled = (int64_t)pos * (w - 4) / len;
        GFX_Bar(1, (int16_t)(h - fh - 3), (int16_t)(2 + filled), (int16_t)(h - 2));
    }

    int32_t bytesPerSecond = info.bitrate / 8;
    if (bytesPerSecond > 0) {
        int64_t elapsed = pos / bytesPerSecond, total = len / bytesPerSecond;
        // The bytes the header counts (the file's audio where it counts none), in 64 bits as the
        // file's length is; a file cut short of them plays the part of the time its bytes hold.
        const int64_t counted = playingBytes > 0 ? playingBytes : len;
        const int64_t span = len < counted ? len : counted;
        if (playingMs > 0 && span > 0) {
            // A variable bit rate: the time heard in proportion to the bytes heard (a position
            // below 2^32 times a time below 2^31 ms stays within 64 bits).
            const int64_t ms = (int64_t)playingMs * span / counted;
            const int64_t at = pos < span ? pos : span;
            elapsed = at * ms / span / 1000;
            total = ms / 1000;
        }
        snprintf(timeText, sizeof timeText, "%ld:%02ld/%ld:%02ld", (long)(elapsed / 60),
                 (long)(elapsed % 60), (long)(total / 60), (long)(total % 60));
        GFX_OutTextXY((int16_t)((w - GFX_TextWidth(timeText)) / 2), line, timeText);
    }

    char number[9]; // "[-32768]"
    snprintf(number, sizeof number, "[%i]", index);
    GFX_OutTextXY(4, line, number);

    if (repeatMode > 0 && repeatMode < 4) {
        const char* label = kRepeatLabels[repeatMode];
        GFX_OutTextXY((int16_t)(w - 2 - GFX_TextWidth(label)), line, label);
    }
    if (paused) {
        ShowMessageBox("Pause");
    }
}
