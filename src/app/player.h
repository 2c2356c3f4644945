// The playback loop: plays one file from its start until it ends or a key leaves it, keeping
// the stream buffer topped up from the file, watching the data rate once a second, and drawing
// the player screen about ten times a second.
#pragma once

#include <stdint.h>

// What PlayFile ends with; a positive value is a typed track number.
typedef int16_t PlayResult;
#define PLAY_RESTART -5
#define PLAY_NEXT -4
#define PLAY_PREV -3
#define PLAY_STOP -2
#define PLAY_OPEN_FAILED -1
#define PLAY_DONE 0

#define REPEAT_OFF 0
#define REPEAT_ONE 1
#define REPEAT_ALL 2
#define REPEAT_SINGLE 3
#define REPEAT_MODES 4

// Cycled by the player, applied by the browser, shown by the player screen; not stored.
extern int16_t repeatMode;

// Plays the file; index is the entry's position in the browser's list (shown), limit the
// highest track number the number entry accepts.
PlayResult PlayFile(const char* name, int16_t index, int16_t limit);
