// ID3v2 tags at the start of an MP3 file: the player sends the decoder what lies behind them,
// so that its first byte is audio. A decoder fed a tag would have to hunt through it for frame
// sync, byte by byte, and cover art of a megabyte is seconds of silence before the music; a
// picture's bytes can even look like frame headers.
//
// A tag begins with a 10-byte header: "ID3", the major version and the revision (neither
// 0xFF), a flags byte, and the size of what follows the header in four 7-bit bytes (the high
// bit of each clear). A footer (flags bit 4, from version 4 on) adds 10 more bytes. Several
// tags can stand in a row.
#pragma once

#include <stdint.h>
#include <stdio.h>

// Tags in a row that are skipped at most; what follows them goes to the decoder as it is.
#define ID3V2_MAX_TAGS 16

// Skips the ID3v2 tags that begin at the file's current position, up to ID3V2_MAX_TAGS of
// them, and leaves the file at the first byte after them (at its end when a tag claims more
// than the file holds); returns that position.
int32_t ID3_SkipV2Tags(FILE* file);
