// The now-playing screen: the tag's artist and a title that scrolls when it is wider than the
// glass, and at the bottom a progress bar behind the list position, the elapsed and total time
// and the repeat mode; a "Pause" box while paused. It draws into the frame buffer only: the
// playback loop lays its pop-ups over it and sends the screen.
#pragma once

#include "../lib/audio/id3titles.h"
#include "../lib/audio/mpeg.h"

#include <stdint.h>

#define PLAYER_TITLE_SIZE 128

class PlayerScreen {
public:
    PlayerScreen();

    // At the start of a track, after its tags are read (tagged false when they give no title):
    // the title is the tags', else the leading part of the file's name.
    void Prepare(const ID3_TITLES& tag, bool tagged, const char* fileName);
    // The stream's playing time and the bytes it spans, from its encoder's header (VBR_HEADER),
    // for the times shown: the elapsed time in proportion to the position. 0: the times come
    // from the bit rate of the frame heard. After Prepare, which sets 0.
    void SetPlayingTime(int32_t milliseconds, int32_t bytes);
    // The whole screen for one pass of the playback loop.
    void Draw(int64_t pos, int64_t len, const MPEG_INFO& info, int16_t index, int16_t repeatMode,
              bool paused);

private:
    char artist[sizeof(((ID3_TITLES*)0)->artist)];
    char titleText[PLAYER_TITLE_SIZE];
    int16_t titleWidth;
    int32_t playingMs;
    int32_t playingBytes;
    int16_t scroll;
    int16_t scrollDir;
};
