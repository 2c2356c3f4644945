// The length of a stream with a variable bit rate, from the header its encoder put into its
// first frame: a frame that holds no sound but the count of frames (and of bytes) that follow.
// Without it the player can only take the length from the bit rate of the frame it hears, which
// for such a stream is wrong by as much as the rates differ.
//
// - Xing (or "Info", which lame writes for a constant bit rate): "Xing"/"Info" behind the frame
//   header and its side information (17 or 32 bytes for MPEG-1, 9 or 17 for MPEG-2 and 2.5, by
//   mono or not, 2 more after a CRC), a 32-bit flags word, then the frame count (flag 1) and the
//   byte count (flag 2), big endian.
// - VBRI (Fraunhofer's encoder): "VBRI" 32 bytes behind the frame header; version, delay and
//   quality (16 bits each), then the byte count and the frame count (32 bits each).
// A header with a frame count of 0 counts as none, and so does one whose counts make an average
// bit rate far outside the frame's bit-rate table (half its lowest rate to an eighth over its
// highest; the file's bytes behind start where the header counts none).
#pragma once

#include <stdint.h>
#include <stdio.h>

struct VBR_HEADER {
    uint32_t frames;      // frames of sound it counts
    uint32_t bytes;       // bytes of the stream it counts (from the header's frame on), 0: none
    int32_t milliseconds; // their playing time
    bool constant;        // an "Info" header: the stream's bit rate is constant
};

// Reads the header in the frame at the file position start (the first byte behind the ID3v2
// tags). The record is always cleared first; the result is true when the frame holds one. The
// file position is the same after the call as before.
bool VBR_ReadHeader(FILE* file, int32_t start, VBR_HEADER& header);
