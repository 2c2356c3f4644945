// MPEG audio frame headers: the 32-bit header word the decoder reports for the frame it is
// decoding (HDAT1 in bits 31..16, HDAT0 in bits 15..0, i.e. the four header bytes read as a
// big-endian number), judged, unpacked into an MPEG_INFO record and described in one line.
// MPEG-1 (ISO/IEC 11172-3), MPEG-2 lower sampling frequencies (ISO/IEC 13818-3) and MPEG-2.5.
#pragma once

#include <stdint.h>

struct MPEG_INFO {
    uint16_t framesize; // whole frame in bytes, header and CRC included
    uint16_t id;        // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
    uint16_t layer;     // 1, 2 or 3
    uint16_t mode;      // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint16_t mode_ext;
    uint16_t emphasis;
    int32_t bitrate;   // bit/s
    int32_t frequency; // Hz
    bool crc;          // a 16-bit CRC follows the header
    bool padding;
    bool private_bit;
    bool copyright;
    bool original;
};

// True when the word is a frame header this module accepts (free format is not accepted).
bool MPEG_IsValid(uint32_t header);
// Fills info and returns true, or returns false with every field of info zero.
bool MPEG_Parse(uint32_t header, MPEG_INFO& info);
// The bit rate in bit/s of a bit-rate index (1..14) for an id (1, 2, 25) and layer (1..3) as
// MPEG_Parse gives them; 0 for any other index, id or layer.
int32_t MPEG_Bitrate(uint16_t id, uint16_t layer, uint16_t index);
// One line describing the header, in a static buffer the next call overwrites, or the constant
// "invalid header.".
const char* MPEG_InfoString(uint32_t header);
