#include "MpegFrame.h"

namespace board {

namespace {

// kbit/s by bit-rate index 1..14: MPEG-1 layers I, II, III, then MPEG-2/2.5 layer I and
// layers II/III.
constexpr int kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int kRates[3] = {44100, 48000, 32000};

} // namespace

std::optional<MpegFrame> ParseMpegHeader(uint32_t header) {
    if ((header & 0xFFE00000u) != 0xFFE00000u) {
        return std::nullopt;
    }
    MpegFrame f;
    f.header = header;
    f.version = static_cast<int>((header >> 19) & 3);
    const int layerBits = static_cast<int>((header >> 17) & 3);
    const int bitrateIndex = static_cast<int>((header >> 12) & 15);
    const int rateIndex = static_cast<int>((header >> 10) & 3);
    const int padding = static_cast<int>((header >> 9) & 1);
    if (f.version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3) {
        return std::nullopt;
    }
    f.layer = 4 - layerBits;
    const bool mpeg1 = f.version == 3;
    const int table = mpeg1 ? f.layer - 1 : (f.layer == 1 ? 3 : 4);
    f.bitrate = kBitrates[table][bitrateIndex];
    f.rate = kRates[rateIndex] >> (mpeg1 ? 0 : (f.version == 2 ? 1 : 2));
    f.channels = ((header >> 6) & 3) == 3 ? 1 : 2;
    const int bps = f.bitrate * 1000;
    if (f.layer == 1) {
        f.samples = 384;
        f.length = (12 * bps / f.rate + padding) * 4;
    } else if (f.layer == 2 || mpeg1) {
        f.samples = 1152;
        f.length = 144 * bps / f.rate + padding;
    } else {
        f.samples = 576;
        f.length = 72 * bps / f.rate + padding;
    }
    return f;
}

} // namespace board
