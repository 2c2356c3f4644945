// The sound half of the VS1001 model: decoding a frame to PCM with libmpg123 and shaping it as
// the chip's output stage does (bass enhancer, then volume), and the sine of the chip's test.
//
// libmpg123 is pinned so that the same stream gives the same samples on every machine: the
// portable "generic" decoder, signed 16-bit output at the stream's own rate and channel count
// (no resampling, no mono or stereo forcing), no gapless trimming (every frame plays its full
// length, as on the chip), no read-ahead (a whole frame decodes as soon as it is fed) and the
// Xing/LAME info frame decoded like any other frame. OpenPinnedMpg123 gives a handle configured
// that way, for the model and for tests that compare against libmpg123 decoding a file.
//
// Bass enhancer: the data sheet names it without a curve. Here it is a low-shelf biquad (the
// audio-EQ-cookbook form) of +12 dB in the bass, half of it at 250 Hz, shelf slope 1, applied
// before the volume. Volume: each step of a channel's byte is 0.5 dB of attenuation; 254 and 255
// are silence (and VOL 0xFFFF, the analog power-down, is silence too). Attenuation 0 leaves the
// samples as they are. The volume goes through a table of every sample's attenuated value per
// channel, made when the channel's attenuation changes: the same rounding as a multiplication
// per sample, for a fraction of its cost.
#pragma once

#include "../devices/MpegFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct mpg123_handle_struct;

namespace board {

struct Mpg123Closer {
    void operator()(mpg123_handle_struct* handle) const;
};
using Mpg123Handle = std::unique_ptr<mpg123_handle_struct, Mpg123Closer>;

// A libmpg123 handle in feed mode with the pinned decoder, format and flags (null on failure).
Mpg123Handle OpenPinnedMpg123();
// The decoder the handle is pinned to.
inline constexpr const char* kMpg123Decoder = "generic";

class Vs1001Sound {
public:
    // Gain of one channel's attenuation byte (0 = full scale).
    static double Gain(int attenuation);

    // The decoder forgets the stream (a software reset): a fresh libmpg123 stream, filters at rest.
    void Restart();
    // Decodes one whole frame into exactly frame.samples stereo frames, a mono stream on both
    // channels (silence for what libmpg123 could not decode).
    void Decode(const uint8_t* bytes, const MpegFrame& frame, std::vector<int16_t>& out);
    // Bass enhancer (when on) and volume, in place.
    void Shape(int16_t* samples, size_t frames, int channels, int rate, uint16_t vol, bool bass);
    // frames samples of the test sine (stereo, both channels alike) from sample index first.
    static void Sine(uint64_t first, size_t frames, double period, std::vector<int16_t>& out);

private:
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    static Biquad LowShelf(int rate);
    // The attenuated value of every 16-bit sample (index: sample + 32768).
    struct VolumeTable {
        int attenuation = -1;
        std::vector<int16_t> values;
    };
    static void Fill(VolumeTable& table, int attenuation);

    Mpg123Handle mpg_;
    bool broken_ = false;
    int shelfRate_ = 0;
    Biquad shelf_;
    std::array<std::array<double, 4>, 2> history_{}; // x1, x2, y1, y2 per channel
    std::array<VolumeTable, 2> volume_;
};

} // namespace board
