// ID3v2 tags skipped at the start of a file: their sizes from the header's four 7-bit bytes,
// the footer of version 4, several tags in a row, and bytes that only look like a tag.
#include "support/BoardTest.h"
#include "support/TempFolder.h"

#include "src/lib/audio/id3v2.h"
#include "src/platform/dos.h"

#include <cstdio>
#include <string>

namespace {

// A tag header: "ID3", version, revision, flags and the size after the header, syncsafe.
std::string Header(uint8_t version, uint8_t flags, uint32_t size) {
    std::string h = "ID3";
    h += static_cast<char>(version);
    h += '\0';
    h += static_cast<char>(flags);
    for (int shift = 21; shift >= 0; shift -= 7) {
        h += static_cast<char>((size >> shift) & 0x7F);
    }
    return h;
}

// A whole tag of that size: its header, the body and, when flagged, the footer.
std::string Tag(uint8_t version, uint8_t flags, uint32_t size) {
    std::string t = Header(version, flags, size) + std::string(size, 'x');
    if (version >= 4 && (flags & 0x10)) {
        t += "3DI" + Header(version, flags, size).substr(3);
    }
    return t;
}

const std::string kAudio = "\xFF\xFB\x90\x64 audio";

} // namespace

class Id3v2Test : public BoardTest {
protected:
    void SetUp() override {
        board::BoardConfig config;
        config.drives['C'] = folder_.Path();
        Build(config);
    }
    // Skips the tags of a file holding bytes, from position at; returns where it says the audio
    // begins and checks that the file is left there.
    long Skip(const std::string& bytes, long at = 0) {
        folder_.Write("T.MP3", bytes);
        long result = -1;
        Fw([&] {
            FILE* f = DOS_Open("C:\\T.MP3", "rb");
            ASSERT_NE(f, nullptr);
            std::fseek(f, at, SEEK_SET);
            result = ID3_SkipV2Tags(f);
            EXPECT_EQ(std::ftell(f), result);
            std::fclose(f);
        });
        return result;
    }
    TempFolder folder_;
};

TEST_F(Id3v2Test, TagsAreSkippedToTheFirstByteOfAudio) {
    struct Case {
        const char* what;
        std::string bytes;
        long at, audio;
    };
    const std::string big = Tag(3, 0, 300000); // every size byte used
    const Case cases[] = {
        {"no tag", kAudio, 0, 0},
        {"an empty file", "", 0, 0},
        {"version 2.3", Tag(3, 0, 1000) + kAudio, 0, 1010},
        {"version 2.2", Tag(2, 0, 20) + kAudio, 0, 30},
        {"a size in all four bytes", big + kAudio, 0, static_cast<long>(big.size())},
        {"version 2.4 with its footer", Tag(4, 0x10, 500) + kAudio, 0, 520},
        {"the footer flag of 2.3 is no footer", Tag(3, 0x10, 500) + kAudio, 0, 510},
        {"two tags in a row", Tag(4, 0, 64) + Tag(3, 0, 100) + kAudio, 0, 74 + 110},
        {"from the current position", "abc" + Tag(3, 0, 7) + kAudio, 3, 20},
        {"a size byte with its high bit set", Header(3, 0, 0).substr(0, 9) + "\x80" + kAudio, 0, 0},
        {"a version of 0xFF", "ID3\xFF" + Header(3, 0, 5).substr(4) + kAudio, 0, 0},
        {"a header cut short", "ID3\x03\x00", 0, 0},
        {"a tag longer than the file: its end", Header(3, 0, 5000) + kAudio, 0, 10 + 10},
        {"a tag, then a header cut short", Tag(3, 0, 4) + "ID3", 0, 14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Skip(c.bytes, c.at), c.audio) << c.what;
    }
}

// Sixteen tags are skipped at most: the rest goes to the decoder, which skips what is no frame.
TEST_F(Id3v2Test, AtMostSixteenTagsInARow) {
    std::string many;
    for (int i = 0; i < 20; ++i) {
        many += Tag(3, 0, 0);
    }
    EXPECT_EQ(Skip(many + kAudio), ID3V2_MAX_TAGS * 10);
}
