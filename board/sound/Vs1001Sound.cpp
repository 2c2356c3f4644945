/*
 * Turns MPEG frames into stereo 16-bit PCM and applies bass and volume to the samples in place.
 * Decode opens its decoder at the first frame and keeps it, while Shape keeps filter history and
 * volume tables, so one object must get its stream's frames in order and from one thread at a
 * time. Decoding failures become silence of the expected length, not errors. Sine needs no object
 * and works from the sample index alone.
 */
#include "Vs1001Sound.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace board {

namespace {

constexpr long kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr double kShelfHz = 250.0;
constexpr double kShelfDb = 12.0;
constexpr double kSineAmplitude = 16384.0; // half of full scale
constexpr double kPi = 3.14159265358979323846;

// Rounding comes first, then the limit: 32767.6 becomes 32768 and then 32767, where a bare cast
// could wrap to a negative sample. The bass boost can push values this far.
int16_t Clamp(double v) {
    return static_cast<int16_t>(std::clamp(std::lrint(v), -32768L, 32767L));
}

} // namespace

void Mpg123Closer::operator()(mpg123_handle_struct* handle) const {
    mpg123_delete(handle);
}

Mpg123Handle OpenPinnedMpg123() {
    // A static local is initialised once even when several threads open decoders together. A
    // failure is remembered for the rest of the process.
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised) {
        return nullptr;
    }
    int error = 0;
    Mpg123Handle h(mpg123_new(kMpg123Decoder, &error));
    if (!h) {
        return nullptr;
    }
    mpg123_param(h.get(), MPG123_FLAGS,
                 MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME, 0);
    // A limit of -1 lets libmpg123 search for the next frame header without giving up after a
    // number of bytes.
    mpg123_param(h.get(), MPG123_RESYNC_LIMIT, -1, 0);
    // All output formats are cleared first, so that only the ones added in the loop remain and
    // libmpg123 cannot choose another sample encoding.
    mpg123_format_none(h.get());
    for (long rate : kRates) {
        mpg123_format(h.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open_feed(h.get()) != MPG123_OK) {
        return nullptr;
    }
    return h;
}

double Vs1001Sound::Gain(int attenuation) {
    if (attenuation >= 254) {
        return 0.0;
    }
    // An attenuation of 40 is 20 dB, a factor of 0.1.
    return std::pow(10.0, -0.5 * attenuation / 20.0);
}

// The shelf coefficients and volume tables stay, as they depend only on rate and attenuation.
// Clearing broken_ allows another attempt to open a decoder.
void Vs1001Sound::Restart() {
    mpg_.reset();
    broken_ = false;
    history_ = {};
}

void Vs1001Sound::Decode(const uint8_t* bytes, const MpegFrame& frame, std::vector<int16_t>& out) {
    const size_t want = static_cast<size_t>(frame.samples); // stereo frames
    // The buffer starts as silence, so every early return and every short decode still leaves the
    // full length.
    out.assign(2 * want, 0);
    if (!mpg_ && !broken_) {
        mpg_ = OpenPinnedMpg123();
        broken_ = !mpg_;
    }
    if (!mpg_) {
        return;
    }
    if (mpg123_feed(mpg_.get(), bytes, static_cast<size_t>(frame.length)) != MPG123_OK) {
        return;
    }
    size_t got = 0;
    for (;;) {
        off_t num = 0;
        unsigned char* audio = nullptr;
        size_t count = 0;
        const int r = mpg123_decode_frame(mpg_.get(), &num, &audio, &count);
        // This result announces the format and brings no samples; the next call gives the frame's
        // audio.
        if (r == MPG123_NEW_FORMAT) {
            continue;
        }
        if (r != MPG123_OK) {
            if (r != MPG123_NEED_MORE) {
                // A frame libmpg123 refuses: start over with the next one.
                mpg_.reset();
            }
            break;
        }
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(mpg_.get(), &rate, &channels, &encoding);
        channels = std::max(channels, 1);
        const size_t n = count / sizeof(int16_t) / static_cast<size_t>(channels);
        // Samples beyond the frame's length are dropped, but the loop runs on until libmpg123 asks
        // for more input, so they do not turn up in the next frame. For stereo, 4608 bytes give n
        // = 1152.
        const size_t take = std::min(n, want - got);
        int16_t* to = out.data() + 2 * got;
        if (channels == 2) {
            std::memcpy(to, audio, take * 2 * sizeof(int16_t));
        } else {
            // Mono (or the first of more channels) on both outputs.
            for (size_t i = 0; i < take; ++i) {
                int16_t s = 0;
                std::memcpy(&s, audio + i * channels * sizeof(int16_t), sizeof s);
                to[2 * i] = to[2 * i + 1] = s;
            }
        }
        got += take;
    }
}

Vs1001Sound::Biquad Vs1001Sound::LowShelf(int rate) {
    // Dividing by 40 gives the square root of the amplitude gain, about 1.995; its square, about
    // 3.98 or 12 dB, is the gain at the lowest frequencies. All coefficients are divided by a0, so
    // Shape needs no division.
    const double a = std::pow(10.0, kShelfDb / 40.0);
    const double w0 = 2.0 * kPi * kShelfHz / rate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / 2.0 * std::sqrt(2.0); // shelf slope 1
    const double sa = 2.0 * std::sqrt(a) * alpha;
    const double a0 = (a + 1) + (a - 1) * cw + sa;
    Biquad q;
    q.b0 = a * ((a + 1) - (a - 1) * cw + sa) / a0;
    q.b1 = 2 * a * ((a - 1) - (a + 1) * cw) / a0;
    q.b2 = a * ((a + 1) - (a - 1) * cw - sa) / a0;
    q.a1 = -2 * ((a - 1) + (a + 1) * cw) / a0;
    q.a2 = ((a + 1) + (a - 1) * cw - sa) / a0;
    return q;
}

void Vs1001Sound::Shape(int16_t* samples, size_t frames, int channels, int rate, uint16_t vol,
                        bool bass) {
    if (bass) {
        if (rate != shelfRate_) {
            shelf_ = LowShelf(rate);
            shelfRate_ = rate;
            // The old history holds samples taken at another rate, so the filter starts from rest.
            history_ = {};
        }
        for (size_t i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                auto& h = history_[c];
                const double x = samples[i * channels + c];
                const double y = shelf_.b0 * x + shelf_.b1 * h[0] + shelf_.b2 * h[1] -
                                 shelf_.a1 * h[2] - shelf_.a2 * h[3];
                // The history keeps y before rounding and clamping, so output limits do not feed
                // back into the filter.
                h = {x, h[0], y, h[2]};
                samples[i * channels + c] = Clamp(y);
            }
        }
    } else {
        // With bass off the history is cleared, so switching it on again does not start from old
        // samples.
        history_ = {};
    }
    // The high byte is the left channel: 0x1428 gives 20 (10 dB) on the left and 40 (20 dB) on the
    // right.
    const int left = vol >> 8;
    const int right = vol & 0xFF;
    if (vol == 0) {
        return;
    }
    const bool powerDown = vol == 0xFFFF;
    for (int c = 0; c < channels; ++c) {
        const int att = powerDown ? 255 : (c == 0 ? left : right);
        if (att == 0) {
            continue;
        }
        VolumeTable& table = volume_[static_cast<size_t>(c)];
        if (table.attenuation != att) {
            Fill(table, att);
        }
        // Pointing at the middle of the table lets a signed sample be the index directly: -32768
        // reaches the first entry, 32767 the last.
        const int16_t* values = table.values.data() + 32768;
        for (size_t i = 0; i < frames; ++i) {
            int16_t& s = samples[i * channels + c];
            s = values[s];
        }
    }
}

// For attenuation 40, sample 1000 is stored as 100 at index 33768.
void Vs1001Sound::Fill(VolumeTable& table, int attenuation) {
    const double g = Gain(attenuation);
    table.values.resize(65536);
    for (int s = -32768; s <= 32767; ++s) {
        table.values[static_cast<size_t>(s + 32768)] = Clamp(s * g);
    }
    table.attenuation = attenuation;
}

void Vs1001Sound::Sine(uint64_t first, size_t frames, double period, std::vector<int16_t>& out) {
    out.resize(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        // The phase comes from the absolute index, so pieces made separately join without a jump.
        // With period 4, indexes 0 to 3 give 0, 16384, 0 and -16384, and a piece starting at 1
        // begins with 16384.
        const double phase = std::fmod(static_cast<double>(first + i), period) / period;
        const int16_t s = Clamp(kSineAmplitude * std::sin(2.0 * kPi * phase));
        out[2 * i] = s;
        out[2 * i + 1] = s;
    }
}

} // namespace board
