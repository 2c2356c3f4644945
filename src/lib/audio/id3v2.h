// ID3v2 tags at the start of an MP3 file: the player sends the decoder what lies behind them,
// so that its first byte is audio, and the list and the player screen show the title and the
// artist they name. A decoder fed a tag would have to hunt through it for frame sync, byte by
// byte, and cover art of a megabyte is seconds of silence before the music; a picture's bytes
// can even look like frame headers.
//
// A tag begins with a 10-byte header: "ID3", the major version and the revision (neither
// 0xFF), a flags byte, and the size of what follows the header in four 7-bit bytes (the high
// bit of each clear). A footer (flags bit 4, from version 4 on) adds 10 more bytes. Several
// tags can stand in a row.
//
// Reading the texts (versions 2, 3 and 4):
// - Frames: version 2 names them by three letters (TT2 title, TP1 artist) with a 3-byte size;
//   versions 3 and 4 by four (TIT2, TPE1) with a 4-byte size (in 7-bit bytes from version 4)
//   and two flag bytes. Every other frame (cover art, lyrics, ...) is passed over without its
//   bytes being kept, and so is a compressed or encrypted text frame.
// - Text: the first byte names the encoding: 0 Latin-1, 1 UTF-16 with its byte-order mark (big
//   endian without one), 2 UTF-16 big endian, 3 UTF-8. The text is kept in Latin-1, a character
//   Latin-1 has not as '_', up to its first terminator (a frame of version 4 may hold several
//   texts) and cut to ID3V2_TEXT_SIZE - 1 characters.
// - Unsynchronisation (a 0x00 written after each 0xFF): over the whole tag in versions 2 and 3,
//   frame by frame in version 4. An extended header is passed over; the footer lies behind the
//   frames.
// - Bounds: nothing but the record and a few counters is held, whatever the tag's size. A frame
//   that claims more than its tag holds, or that the file ends inside, ends the reading: the
//   texts of the frames before it stand, nothing of it is taken.
#pragma once

#include <stdint.h>
#include <stdio.h>

// Tags in a row that are skipped at most; what follows them goes to the decoder as it is.
#define ID3V2_MAX_TAGS 16
// The longest text kept, with its terminator: what the player screen's title holds.
#define ID3V2_TEXT_SIZE 128

struct ID3V2_TEXT {
    char title[ID3V2_TEXT_SIZE];  // empty when no tag names one
    char artist[ID3V2_TEXT_SIZE]; // empty when no tag names one
};

// Skips the ID3v2 tags that begin at the file's current position, up to ID3V2_MAX_TAGS of
// them, and leaves the file at the first byte after them (at its end when a tag claims more
// than the file holds); returns that position.
int32_t ID3_SkipV2Tags(FILE* file);

// Reads the title and the artist from the ID3v2 tags at the start of the file (the first that
// names each wins). The record is always cleared first; the result is true when a title or an
// artist was found. The file position is the same after the call as before.
bool ID3_ReadV2Text(FILE* file, ID3V2_TEXT& text);
