// ID3v2 tags skipped at the start of a file: their sizes from the header's four 7-bit bytes,
// the footer of version 4, several tags in a row, and bytes that only look like a tag. Their
// titles and artists: tags written by independent tools in every version and text encoding,
// forms built from the standards (version 2.2, unsynchronisation), cover art of a megabyte, and
// tags whose sizes lie.
#include "support/BoardTest.h"
#include "support/TempFolder.h"

#include "board/services/FileSystem.h"
#include "src/lib/audio/id3v2.h"
#include "src/platform/dos.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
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

std::string Syncsafe(uint32_t n) {
    std::string s;
    for (int shift = 21; shift >= 0; shift -= 7) {
        s += static_cast<char>((n >> shift) & 0x7F);
    }
    return s;
}

std::string Be32(uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

// A frame of version 3 (size as a plain number) or 4 (syncsafe), flags zero unless given.
std::string Frame(int version, const std::string& id, const std::string& data,
                  const std::string& flags = std::string(2, '\0')) {
    return id + (version >= 4 ? Syncsafe(data.size()) : Be32(data.size())) + flags + data;
}

// A whole tag around frames, its size as given or that of the frames.
std::string Around(int version, const std::string& frames, int64_t size = -1, uint8_t flags = 0) {
    return Header(version, flags, size < 0 ? frames.size() : static_cast<uint32_t>(size)) + frames;
}

std::string Latin1(const std::string& text) {
    return std::string(1, '\0') + text;
}

std::string Fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(QARVO_SOURCE_DIR) / "tests/fixtures/mp3" / name,
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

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
    struct Read {
        bool found = false;
        std::string title, artist;
        uint32_t heapPeak = 0; // the far heap's peak while the tag was read, over its level before
        bool operator==(const Read&) const = default;
    };
    // Reads the texts of a file holding bytes, from position at, which must stay where it was.
    Read Text(const std::string& bytes, long at = 0) {
        folder_.Write("T.MP3", bytes);
        Read r;
        Fw([&] {
            FILE* f = DOS_Open("C:\\T.MP3", "rb");
            ASSERT_NE(f, nullptr);
            std::fseek(f, at, SEEK_SET);
            const uint32_t peak = B().Ram().HeapPeak();
            ID3V2_TEXT text;
            r.found = ID3_ReadV2Text(f, text);
            r.heapPeak = B().Ram().HeapPeak() - peak;
            EXPECT_EQ(std::ftell(f), at);
            EXPECT_EQ(text.title[ID3V2_TEXT_SIZE - 1], 0);
            r.title = text.title;
            r.artist = text.artist;
            std::fclose(f);
        });
        return r;
    }
    TempFolder folder_;
};

// What every tool wrote: the long title and the artist, in Latin-1 with '_' for what Latin-1
// has not, whatever the version and encoding.
TEST_F(Id3v2Test, TitleAndArtistFromEveryToolAndEncoding) {
    const std::string title = "Gr\xFC\xDF"
                              "e aus __: ein Titel l\xE4nger als drei\xDF"
                              "ig Zeichen";
    const std::string artist = "Bj\xF6rk & __";
    struct Case {
        const char* fixture;
        std::string title, artist;
    };
    const Case cases[] = {
        {"v24_eyed3_utf8.mp3", title, artist},
        {"v24_eyed3_utf16be.mp3", title, artist},
        {"v23_eyed3_utf16.mp3", title, artist},
        {"v24_mid3v2.mp3", title, artist},
        {"v23_mutagen.mp3", title, artist},
        {"v23_id3v2_latin1.mp3", "Caf\xE9 Noir, a title of more than thirty", "Zo\xEB"},
        {"v23_lame_utf16.mp3", "Lame's own tag, longer than thirty", "\xDCnal"},
        {"v22_built.mp3", "Version 2.2 title, three-letter frames",
         "\xC5"
         "dne"},
        {"v23_unsync.mp3", "Unsynchronised \xFF\xE9 title \xFF",
         "\xFF\xFB"
         "Artist"},
        {"v24_unsync_footer.mp3", "Frame unsync \xFF\xF2, Latin-1 \xFF", "\xD8rjan"},
        {"mpeg1_128k.mp3", "Leading ID3v2", ""},
        {"tag_lame_full.mp3", "", ""}, // ID3v1 only
    };
    for (const Case& c : cases) {
        const Read r = Text(Fixture(c.fixture));
        EXPECT_EQ(r.title, c.title) << c.fixture;
        EXPECT_EQ(r.artist, c.artist) << c.fixture;
        EXPECT_EQ(r.found, !c.title.empty()) << c.fixture;
        EXPECT_EQ(r.heapPeak, 0u) << c.fixture;
    }
}

TEST_F(Id3v2Test, TextEdgeCases) {
    const std::string utf16le = std::string("\x01\xFF\xFE", 3);
    struct Case {
        const char* what;
        std::string tag, title, artist;
    };
    const std::string tit2 = Frame(3, "TIT2", Latin1("Title"));
    const Case cases[] = {
        {"UTF-16 without a byte-order mark: little endian",
         Around(3, Frame(3, "TIT2", std::string("\x01T\0i\0", 5))), "Ti", ""},
        {"a character beyond U+FFFF (a surrogate pair) and a lone surrogate",
         Around(4, Frame(4, "TIT2",
                         utf16le + std::string("a\0"
                                               "\x3D\xD8"
                                               "\x00\xDE"
                                               "b\0"
                                               "\x00\xDC"
                                               "c\0",
                                               12))),
         "a_b_c", ""},
        {"UTF-8 broken off and cut at the end",
         Around(4, Frame(4, "TIT2",
                         "\x03"
                         "a\xC3z\xE2\x82")),
         "a_z_", ""},
        {"several texts of version 4: the first",
         Around(4, Frame(4, "TPE1", std::string("\x03One\0Two", 8))), "", "One"},
        {"an encoding no version defines",
         Around(4, Frame(4, "TIT2", "\x07junk") + Frame(4, "TPE1", Latin1("A"))), "", "A"},
        {"a title too long: cut", Around(3, Frame(3, "TIT2", Latin1(std::string(300, 'x')))),
         std::string(127, 'x'), ""},
        {"the first title of two", Around(3, tit2 + Frame(3, "TIT2", Latin1("Second"))), "Title",
         ""},
        {"an empty title: none", Around(3, Frame(3, "TIT2", Latin1(""))), "", ""},
        {"an extended header of version 3",
         Around(3, Be32(6) + std::string(6, '\0') + tit2, -1, 0x40), "Title", ""},
        {"an extended header claiming the whole tag", Around(4, Syncsafe(100000) + tit2, -1, 0x40),
         "", ""},
        {"padding ends the frames", Around(3, std::string(20, '\0') + tit2), "", ""},
        {"an encrypted title is passed",
         Around(3, Frame(3, "TIT2", Latin1("Secret"), std::string("\0\x40", 2)) +
                       Frame(3, "TPE1", Latin1("B"))),
         "", "B"},
        {"a grouped title of version 3",
         Around(3, Frame(3, "TIT2", "\x07" + Latin1("Grouped"), std::string("\0\x20", 2))),
         "Grouped", ""},
        {"a compressed tag of version 2.2 is passed",
         Header(2, 0x40, 20) + "TT2" + std::string("\0\0\x06", 3) + Latin1("Title") +
             std::string(8, '\0'),
         "", ""},
        {"two tags: the second names the artist",
         Around(4, Frame(4, "TIT2", Latin1("T1"))) +
             Around(3, Frame(3, "TPE1", Latin1("A2")) + Frame(3, "TIT2", Latin1("T2"))),
         "T1", "A2"},
        {"no tag at the start", "xyz" + Around(3, tit2), "", ""},
    };
    for (const Case& c : cases) {
        const Read r = Text(c.tag + kAudio);
        EXPECT_EQ(r.title, c.title) << c.what;
        EXPECT_EQ(r.artist, c.artist) << c.what;
    }
}

// Cover art of a megabyte before the title is passed over by seeking: the title is read, nothing
// of the picture is kept, and only its frame's header is read.
TEST_F(Id3v2Test, CoverArtOfAMegabyteBeforeTheTitle) {
    const std::string apic =
        Frame(3, "APIC", "\0image/jpeg\0\x03\0" + std::string(1 << 20, '\xFF'));
    const std::string tag = Around(3, apic + Frame(3, "TIT2", Latin1("After the art")) +
                                          Frame(3, "TPE1", Latin1("Painter")));
    const uint64_t before = B().Find<board::FileSystem>(board::kFileSystemName)->Count().bytesRead;
    const Read r = Text(tag + kAudio);
    EXPECT_EQ(r.title, "After the art");
    EXPECT_EQ(r.artist, "Painter");
    EXPECT_EQ(r.heapPeak, 0u);
    EXPECT_LT(B().Find<board::FileSystem>(board::kFileSystemName)->Count().bytesRead - before,
              64u * 1024);
}

// A tag that lies about its sizes, or that the file ends inside, gives the texts of the frames
// before the lie and nothing of the frame that lies.
TEST_F(Id3v2Test, SizesThatLie) {
    const std::string tit2 = Frame(4, "TIT2", Latin1("Before the lie"));
    struct Case {
        const char* what;
        std::string bytes;
        std::string title, artist;
    };
    const std::string artist = Frame(4, "TPE1", Latin1("Artist"));
    const Case cases[] = {
        {"a frame larger than its tag",
         Around(4, tit2 + "TPE1" + Syncsafe(5000) + std::string("\0\0\0Lie", 6) +
                       std::string(100, 'x')),
         "Before the lie", ""},
        {"a tag larger than the file, its last frame cut",
         Around(4, tit2 + artist, 100000).substr(0, 10 + tit2.size() + 14), "Before the lie", ""},
        {"a tag larger than the file, its frames whole", Around(4, tit2 + artist, 100000),
         "Before the lie", "Artist"},
        {"a title frame larger than the file",
         Around(4, "TIT2" + Syncsafe(100) + std::string(2, '\0') + Latin1("Cut")), "", ""},
        {"a header cut short", "ID3\x04\x00", "", ""},
        {"a frame header cut short", Around(4, tit2 + "TPE", 1000), "Before the lie", ""},
        {"a size of 2^28 - 1", Around(4, tit2, 0x0FFFFFFF), "Before the lie", ""},
    };
    for (const Case& c : cases) {
        const Read r = Text(c.bytes);
        EXPECT_EQ(r.title, c.title) << c.what;
        EXPECT_EQ(r.artist, c.artist) << c.what;
        EXPECT_EQ(r.heapPeak, 0u) << c.what;
    }
}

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
