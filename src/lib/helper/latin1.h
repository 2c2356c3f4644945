// Text in the firmware's character set, Latin-1 (the LCD's font, the DOS names), from the
// encodings other systems write: UTF-8 and UTF-16. A character Latin-1 has is its one byte; a
// character it has not, and a byte sequence that is no valid character, stands as LAT1_STAND_IN,
// as the file system shows such characters of a host name.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define LAT1_STAND_IN '_'

// Decoding UTF-8 one byte at a time.
struct LAT1_UTF8 {
    uint32_t code;  // the bits gathered so far
    uint32_t least; // the smallest code point the sequence may stand for (no overlong forms)
    uint8_t need;   // continuation bytes still to come
};

void LAT1_Utf8Start(LAT1_UTF8& state);
// Feeds one byte. Gives the number of Latin-1 characters written to out[0..1]: 0 while a
// sequence is incomplete, 1 for a character, 2 when the byte broke off a sequence (its stand-in,
// then the byte's own character, or a second stand-in).
int16_t LAT1_Utf8Byte(LAT1_UTF8& state, uint8_t byte, char out[2]);

// The Latin-1 character of a code point (UTF-16 units decoded by the caller).
char LAT1_FromCode(uint32_t code);

// True when the text is valid UTF-8 that holds at least one character outside ASCII: what a
// system writing UTF-8 wrote, and no Latin-1 text (whose bytes above 0x7F stand alone).
bool LAT1_IsUtf8(const char* text);
// The UTF-8 text in Latin-1, cut to size - 1 characters.
void LAT1_FromUtf8(const char* text, char* out, size_t size);
