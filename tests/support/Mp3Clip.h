// The MP3 clips in tests/fixtures/mp3 and what libmpg123 makes of them when it decodes the whole
// file itself, configured as the decoder model configures it.
#pragma once

#include "board/sound/Vs1001Sound.h"

#include <mpg123.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadClip(const std::string& name) {
    std::ifstream in(std::string(QARVO_SOURCE_DIR) + "/tests/fixtures/mp3/" + name,
                     std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct ReferencePcm {
    long rate = 0;
    int channels = 0;
    std::vector<int16_t> stereo; // a mono stream on both channels
};

inline ReferencePcm DecodeDirectly(const std::vector<uint8_t>& file) {
    ReferencePcm ref;
    board::Mpg123Handle h = board::OpenPinnedMpg123();
    if (!h) {
        return ref;
    }
    mpg123_feed(h.get(), file.data(), file.size());
    for (;;) {
        off_t num = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int r = mpg123_decode_frame(h.get(), &num, &audio, &bytes);
        if (r == MPG123_NEW_FORMAT) {
            int encoding = 0;
            mpg123_getformat(h.get(), &ref.rate, &ref.channels, &encoding);
            continue;
        }
        if (r != MPG123_OK) {
            break;
        }
        const auto* s = reinterpret_cast<const int16_t*>(audio);
        const size_t n = bytes / 2;
        for (size_t i = 0; i < n; ++i) {
            ref.stereo.push_back(s[i]);
            if (ref.channels == 1) {
                ref.stereo.push_back(s[i]);
            }
        }
    }
    return ref;
}
