// Lengths of variable bit rates from their encoders' headers: lame's Xing at -V 0 and -V 9, a
// VBRI header built from Fraunhofer's layout, lame's Info of a constant rate; each within a
// second of what libmpg123 decodes of the file. Streams without a header, and headers that lie.
#include "support/BoardTest.h"
#include "support/Mp3Clip.h"
#include "support/TempFolder.h"

#include "src/lib/audio/vbrhead.h"
#include "src/platform/dos.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(QARVO_SOURCE_DIR) / "tests/fixtures/mp3" / name,
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

class VbrHeaderTest : public BoardTest {
protected:
    void SetUp() override {
        board::BoardConfig config;
        config.drives['C'] = folder_.Path();
        Build(config);
    }
    struct Read {
        bool found = false;
        VBR_HEADER header{};
    };
    Read Header(const std::string& bytes, long start = 0) {
        folder_.Write("T.MP3", bytes);
        Read r;
        Fw([&] {
            FILE* f = DOS_Open("C:\\T.MP3", "rb");
            ASSERT_NE(f, nullptr);
            std::fseek(f, 7, SEEK_SET);
            r.found = VBR_ReadHeader(f, static_cast<int32_t>(start), r.header);
            EXPECT_EQ(std::ftell(f), 7);
            std::fclose(f);
        });
        return r;
    }
    TempFolder folder_;
};

TEST_F(VbrHeaderTest, LengthsWithinASecondOfTheDecodedSound) {
    struct Case {
        const char* fixture;
        bool constant;
        bool bytes;
    };
    const Case cases[] = {
        {"vbr_v0_xing.mp3", false, true}, {"vbr_v9_xing.mp3", false, true},
        {"vbr_v9_vbri.mp3", false, true}, {"vbr.mp3", false, true},
        {"cbr_info.mp3", true, true},
    };
    for (const Case& c : cases) {
        const std::string file = Fixture(c.fixture);
        const ReferencePcm ref = DecodeDirectly(std::vector<uint8_t>(file.begin(), file.end()));
        ASSERT_GT(ref.rate, 0) << c.fixture;
        const double seconds = static_cast<double>(ref.stereo.size() / 2) / ref.rate;
        const Read r = Header(file);
        ASSERT_TRUE(r.found) << c.fixture;
        EXPECT_NEAR(r.header.milliseconds / 1000.0, seconds, 1.0) << c.fixture;
        EXPECT_EQ(r.header.constant, c.constant) << c.fixture;
        EXPECT_EQ(r.header.bytes != 0, c.bytes) << c.fixture;
        EXPECT_LE(r.header.bytes, file.size()) << c.fixture;
    }
}

// The header is looked for in the frame at the audio's start (behind a tag); a stream without
// one, a header that counts no frames, a file cut inside the frame: none.
TEST_F(VbrHeaderTest, NoHeader) {
    const std::string v0 = Fixture("vbr_v0_xing.mp3");
    EXPECT_TRUE(Header("ID3\x03" + std::string(6, '\0') + v0, 10).found);
    EXPECT_FALSE(Header(v0, 1).found);
    EXPECT_FALSE(Header(Fixture("layer1_44k.mp3")).found);
    std::string none = v0;
    const size_t xing = none.find("Xing");
    ASSERT_NE(xing, std::string::npos);
    none.replace(xing + 8, 4, std::string(4, '\0')); // 0 frames
    EXPECT_FALSE(Header(none).found);
    EXPECT_FALSE(Header(v0.substr(0, xing + 6)).found);
    EXPECT_FALSE(Header("").found);
}

// Counts that no stream of the frame's kind can have are not taken (the player keeps to the bit
// rate of the frame playing); counts that are merely unusual are. 1000 MPEG-1 frames at 44.1 kHz
// are 26.1 s; the table's rates are 32 to 320 kbit/s, so with half the lowest and an eighth over
// the highest the stream is between 52 KB and 1176 KB.
TEST_F(VbrHeaderTest, CountsThatCannotBeTrueAreNotTaken) {
    struct Case {
        const char* what;
        uint32_t flags, frames, bytes;
        size_t audio; // the file's bytes
        bool taken;
    } cases[] = {
        {"frames, the file's bytes", 1, 1000, 0, 417000, true},
        {"the lowest rate", 1, 1000, 0, 104500, true},
        {"frames for a day", 1, 3300000, 0, 417000, false},
        {"frames for a day, bytes counted", 3, 3300000, 417000, 417000, false},
        {"bytes far too few", 3, 1000, 1000, 417000, false},
        {"bytes far too many", 3, 1000, 4000000000u, 417000, false},
        {"a file cut to a tenth of its bytes", 3, 1000, 417000, 41700, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file(c.audio, '\0');
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                file[at + size_t(i)] = char(v >> (24 - 8 * i));
            }
        };
        put(0, 0xFFFB9064); // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo
        file.replace(36, 4, "Xing");
        put(40, c.flags);
        put(44, c.frames);
        put(48, c.bytes);
        const Read r = Header(file);
        EXPECT_EQ(r.found, c.taken);
        EXPECT_EQ(r.header.frames, c.taken ? c.frames : 0u);
    }
}
