// An MPEG audio frame header as the decoder's sync search reads it: the 32-bit word that starts
// every frame, and what follows from it (the frame's length in bytes, its samples per channel,
// its sample rate and channels).
//
// Layers I, II and III of MPEG-1, MPEG-2 and MPEG-2.5. A header is valid when its 11 sync bits
// are set and none of its fields holds a reserved value (version 01, layer 00, bit-rate index 15,
// sample-rate index 3); bit-rate index 0 (free format) has no length of its own and is treated
// as invalid, as a decoder that cannot measure it must.
#pragma once

#include <cstdint>
#include <optional>

namespace board {

struct MpegFrame {
    uint32_t header = 0;
    int version = 0; // the ID bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = 0;   // 1, 2 or 3
    int bitrate = 0; // kbit/s
    int rate = 0;    // Hz
    int channels = 0;
    int length = 0;  // bytes, header included
    int samples = 0; // per channel
};

std::optional<MpegFrame> ParseMpegHeader(uint32_t header);

// Whether two frames belong to one stream: same version, layer and sample rate.
inline bool SameStream(const MpegFrame& a, const MpegFrame& b) {
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate;
}

} // namespace board
