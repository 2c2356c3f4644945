// ID3v1 and ID3v1.1 tags: the 128 bytes at the end of an MP3 file that begin with "TAG", read
// into an ID3V1_TAG record, and the names of the ID3v1 genre numbers with their common
// extension.
#pragma once

#include <stdint.h>
#include <stdio.h>

struct ID3V1_TAG {
    char title[31];
    char artist[31];
    char album[31];
    char year[5];
    char comment[31];
    uint8_t track; // ID3v1.1 track number, 0 when there is none
    uint8_t genre; // as stored
};

// Reads the tag at the end of a file opened "rb". The record is always cleared first; the result
// is true when the file ends in a tag. The file position is the same after the call as before.
bool ID3_ReadTag(FILE* file, ID3V1_TAG& tag);
// Cuts trailing blanks and NUL bytes from a fixed-width text field.
void ID3_TrimRight(char* field, int16_t width);
// The genre's name: a constant string, or for a number outside the table a static buffer that
// the next call for an unknown genre overwrites.
const char* ID3_GenreName(int16_t genre);
