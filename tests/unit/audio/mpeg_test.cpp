// MPEG audio frame headers: the validity test, the decoded record, the one-line text, and real
// streams from an independent encoder walked frame by frame.
#include "src/lib/audio/mpeg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

bool AllZero(const MPEG_INFO& info) {
    MPEG_INFO zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&info, &zero, sizeof info) == 0;
}

} // namespace

TEST(Mpeg, InvalidWordsLeaveTheRecordZero) {
    const uint32_t words[] = {
        0x00000000, // no sync
        0xFFD00000, // bits 31..22 set, bit 21 clear
        0xFFEB9064, // version 01 (reserved)
        0xFFF99064, // layer 00 (reserved)
        0xFFFD04C4, // bit-rate index 0 (free format)
        0xFFFBF064, // bit-rate index 15
        0xFFFB9C64, // frequency index 3
        0xFFFB9066, // emphasis 2
    };
    for (uint32_t word : words) {
        MPEG_INFO info;
        std::memset(&info, 0xA5, sizeof info);
        EXPECT_FALSE(MPEG_IsValid(word)) << std::hex << word;
        EXPECT_FALSE(MPEG_Parse(word, info)) << std::hex << word;
        EXPECT_TRUE(AllZero(info)) << std::hex << word;
        EXPECT_STREQ(MPEG_InfoString(word), "invalid header.");
    }
}

TEST(Mpeg, ValidWordsDecode) {
    struct Case {
        uint32_t word;
        uint16_t framesize, id, layer, mode;
        int32_t bitrate, frequency;
        bool crc, padding;
        const char* text;
    };
    const Case cases[] = {
        {0xFFFB9064, 417, 1, 3, 1, 128000, 44100, false, false, "MP1L3, 128kb, 44kHz, J-Stereo "},
        {0xFFFA9064, 417, 1, 3, 1, 128000, 44100, true, false, "MP1L3, 128kb, 44kHz, J-Stereo CRC"},
        {0xFFFB9264, 418, 1, 3, 1, 128000, 44100, false, true, "MP1L3, 128kb, 44kHz, J-Stereo "},
        {0xFFF39064, 261, 2, 3, 1, 80000, 22050, false, false, "MP2L3,  80kb, 22kHz, J-Stereo "},
        {0xFFE39064, 522, 25, 3, 1, 80000, 11025, false, false, "MP25L3,  80kb, 11kHz, J-Stereo "},
        {0xFFFDE400, 1152, 1, 2, 0, 384000, 48000, false, false, "MP1L2, 384kb, 48kHz, Stereo "},
        // MPEG-2.5 with Layer II and Layer I: the lower-sampling-frequency rows.
        {0xFFE588C0, 1152, 25, 2, 3, 64000, 8000, false, false, "MP25L2,  64kb,  8kHz, Mono "},
        {0xFFE6E040, 1112, 25, 1, 1, 256000, 11025, true, false,
         "MP25L1, 256kb, 11kHz, J-Stereo CRC"},
        // Layer I frames are whole 4-byte slots: 12 x 448000 / 44100 = 121 slots, plus one
        // for padding.
        {0xFFFFE004, 484, 1, 1, 0, 448000, 44100, false, false, "MP1L1, 448kb, 44kHz, Stereo "},
        {0xFFFFE204, 488, 1, 1, 0, 448000, 44100, false, true, "MP1L1, 448kb, 44kHz, Stereo "},
        {0xFFFFE404, 448, 1, 1, 0, 448000, 48000, false, false, "MP1L1, 448kb, 48kHz, Stereo "},
        {0xFFFF1800, 48, 1, 1, 0, 32000, 32000, false, false, "MP1L1,  32kb, 32kHz, Stereo "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MPEG_INFO info;
        ASSERT_TRUE(MPEG_IsValid(c.word));
        ASSERT_TRUE(MPEG_Parse(c.word, info));
        EXPECT_EQ(info.framesize, c.framesize);
        EXPECT_EQ(info.id, c.id);
        EXPECT_EQ(info.layer, c.layer);
        EXPECT_EQ(info.mode, c.mode);
        EXPECT_EQ(info.bitrate, c.bitrate);
        EXPECT_EQ(info.frequency, c.frequency);
        EXPECT_EQ(info.crc, c.crc);
        EXPECT_EQ(info.padding, c.padding);
        EXPECT_STREQ(MPEG_InfoString(c.word), c.text);
    }
}

TEST(Mpeg, FlagBitsAndTheSharedTextBuffer) {
    // Dual channel, mode extension 3, copyright, original, emphasis 1, private bit, padding.
    MPEG_INFO info;
    ASSERT_TRUE(MPEG_Parse(0xFFFB93BD, info));
    EXPECT_EQ(info.mode, 2);
    EXPECT_EQ(info.mode_ext, 3);
    EXPECT_EQ(info.emphasis, 1);
    EXPECT_TRUE(info.padding && info.private_bit && info.copyright && info.original);
    EXPECT_FALSE(info.crc);

    const char* first = MPEG_InfoString(0xFFFB93BD);
    EXPECT_STREQ(first, "MP1L3, 128kb, 44kHz, DualChn ");
    const char* second = MPEG_InfoString(0xFFF3E0C0);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "MP2L3, 160kb, 22kHz, Mono ");
}

// ---- real streams

namespace {

std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(QARVO_SOURCE_DIR) + "/tests/fixtures/mp3/" + name,
                     std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Where the audio begins (after an ID3v2 tag) and ends (before an ID3v1 tag).
size_t AudioStart(const std::vector<uint8_t>& f) {
    if (f.size() < 10 || std::memcmp(f.data(), "ID3", 3) != 0) {
        return 0;
    }
    size_t size = (size_t(f[6]) << 21) | (size_t(f[7]) << 14) | (size_t(f[8]) << 7) | f[9];
    return 10 + size + ((f[5] & 0x10) ? 10 : 0);
}
size_t AudioEnd(const std::vector<uint8_t>& f) {
    bool tagged = f.size() >= 128 && std::memcmp(&f[f.size() - 128], "TAG", 3) == 0;
    return f.size() - (tagged ? 128 : 0);
}

} // namespace

TEST(Mpeg, WalkingRealStreamsByFrameSizeLandsOnEveryHeader) {
    struct Stream {
        const char* file;
        uint16_t id, layer, mode;
        int32_t frequency;
        int32_t bitrate; // 0: variable
        bool crc;
        bool infoFrame; // the encoder wrote a Xing/Info frame first (not in frames too small)
    };
    const Stream streams[] = {
        {"mpeg1_32k.mp3", 1, 3, 3, 32000, 32000, false, false},
        {"mpeg1_128k.mp3", 1, 3, 1, 44100, 128000, false, true}, // leading ID3v2
        {"mpeg1_320k.mp3", 1, 3, 0, 48000, 320000, false, true},
        {"mpeg2_22k.mp3", 2, 3, 1, 22050, 64000, false, true},
        {"mpeg25_8k.mp3", 25, 3, 3, 8000, 16000, false, false},
        {"mpeg25_11k.mp3", 25, 3, 0, 11025, 32000, false, true},
        {"mono_crc.mp3", 1, 3, 3, 44100, 96000, true, true},
        {"vbr.mp3", 1, 3, 1, 44100, 0, false, true},
        {"tag_lame_full.mp3", 25, 3, 3, 8000, 16000, false, false}, // trailing ID3v1
        // Layer II from twolame: MPEG-2 Layer II frames are 144 x bitrate / frequency long.
        {"layer2_44k.mp3", 1, 2, 0, 44100, 192000, false, false},
        {"layer2_22k_crc.mp3", 2, 2, 3, 22050, 64000, true, false},
        // Layer I in 4-byte slots, the frames mpg123 decodes (see tools/make_mp3_fixtures.sh).
        {"layer1_44k.mp3", 1, 1, 3, 44100, 64000, false, false},
    };
    for (const Stream& s : streams) {
        SCOPED_TRACE(s.file);
        std::vector<uint8_t> f = ReadFixture(s.file);
        ASSERT_GT(f.size(), 500u);
        size_t pos = AudioStart(f);
        size_t end = AudioEnd(f);
        EXPECT_EQ(s.file == std::string("mpeg1_128k.mp3"), pos > 0);
        int frames = 0;
        int padded = 0;
        std::set<int32_t> bitrates;
        while (pos < end) {
            ASSERT_LE(pos + 4, end) << "frame " << frames;
            uint32_t word = (uint32_t(f[pos]) << 24) | (uint32_t(f[pos + 1]) << 16) |
                            (uint32_t(f[pos + 2]) << 8) | f[pos + 3];
            MPEG_INFO info;
            ASSERT_TRUE(MPEG_Parse(word, info)) << "frame " << frames << " at " << pos;
            if (frames == 0) {
                // The encoder's Xing/Info frame comes first and is a valid frame itself.
                std::string body(f.begin() + long(pos), f.begin() + long(pos + info.framesize));
                EXPECT_EQ(body.find("Xing") != std::string::npos ||
                              body.find("Info") != std::string::npos,
                          s.infoFrame);
            }
            EXPECT_EQ(info.id, s.id);
            EXPECT_EQ(info.layer, s.layer);
            EXPECT_EQ(info.mode, s.mode);
            EXPECT_EQ(info.frequency, s.frequency);
            EXPECT_EQ(info.crc, s.crc);
            if (s.bitrate != 0 && frames > 0) {
                EXPECT_EQ(info.bitrate, s.bitrate);
            }
            bitrates.insert(info.bitrate);
            padded += info.padding ? 1 : 0;
            pos += info.framesize;
            ++frames;
        }
        EXPECT_EQ(pos, end);
        EXPECT_GE(frames, 5);
        if (s.bitrate == 0) {
            EXPECT_GT(bitrates.size(), 2u);
        }
        if (s.bitrate != 0 &&
            (s.frequency == 44100 || s.frequency == 22050 || s.frequency == 11025)) {
            EXPECT_GT(padded, 0); // the padding byte is counted
        }
    }
}
