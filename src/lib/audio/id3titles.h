// What the list and the player screen show of a track: the title and the artist of its ID3v2
// tags (which are not cut at 30 characters), each taken from its ID3v1 tag where the ID3v2
// tags name none.
#pragma once

#include "id3v2.h"

#include <stdint.h>
#include <stdio.h>

struct ID3_TITLES {
    char title[ID3V2_TEXT_SIZE];
    char artist[ID3V2_TEXT_SIZE];
};

// Reads both tags of a file opened "rb". The result is true when the file has a title to show:
// an ID3v2 title, or an ID3v1 tag (even one whose title is empty). The record is always cleared
// first; the file position is the same after the call as before.
bool ID3_ReadTitles(FILE* file, ID3_TITLES& titles);
