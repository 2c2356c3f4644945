// ID3v1 tags: tags written by independent tools and by hand read back, untagged and short files,
// the file position kept, and the genre names.
#include "support/BoardTest.h"

#include "src/lib/audio/id3v1.h"
#include "src/platform/dos.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

namespace {

const std::string kFixtures = std::string(QARVO_SOURCE_DIR) + "/tests/fixtures/mp3/";

bool AllZero(const ID3V1_TAG& tag) {
    ID3V1_TAG zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&tag, &zero, sizeof tag) == 0;
}

// (Concatenation helpers: g++ 12 misreports `"literal" + std::string` under -O3.)
std::string Joined(std::string a, const std::string& b) {
    a.append(b);
    return a;
}
std::string Padded(std::string a, size_t width, char pad) {
    a.resize(width, pad);
    return a;
}

// A 128-byte tag from its fields, each copied as given (no terminator) into its slot.
std::string Tag(const std::string& title, const std::string& artist = "",
                const std::string& album = "", const std::string& year = "",
                const std::string& comment = "", uint8_t genre = 255) {
    std::string t(128, '\0');
    std::memcpy(&t[0], "TAG", 3);
    t.replace(3, title.size(), title);
    t.replace(33, artist.size(), artist);
    t.replace(63, album.size(), album);
    t.replace(93, year.size(), year);
    t.replace(97, comment.size(), comment);
    t[127] = char(genre);
    return t;
}

} // namespace

class Id3Test : public BoardTest {
protected:
    // Drive A: holds the committed fixtures, drive C: the files a test writes.
    void SetUp() override {
        dir_ = ::testing::TempDir() + "id3_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        board::BoardConfig config;
        config.drives['A'] = kFixtures;
        config.drives['C'] = dir_;
        Build(config);
    }
    // Writes a file on drive C: and returns its DOS path.
    std::string Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + name, std::ios::binary) << bytes;
        return Joined("C:\\", name);
    }
    FILE* Open(const std::string& path) { return DOS_Open(path.c_str(), "rb"); }

    // Reads the tag of a file whose position is first moved to `at`; checks it is kept.
    bool Read(const std::string& path, ID3V1_TAG& tag, long at = 0) {
        bool found = false;
        Fw([&] {
            FILE* f = Open(path);
            ASSERT_NE(f, nullptr) << path;
            std::fseek(f, at, SEEK_SET);
            found = ID3_ReadTag(f, tag);
            EXPECT_EQ(std::ftell(f), at);
            std::fclose(f);
        });
        return found;
    }

    std::string dir_;
};

TEST_F(Id3Test, TagsWrittenByIndependentToolsReadBack) {
    struct Case {
        const char* file;
        const char *title, *artist, *album, *year, *comment;
        uint8_t track, genre;
    };
    const Case cases[] = {
        // lame, ID3v1.1, NUL-padded, every text field at full length
        {"tag_lame_full.mp3", "Thirty Characters Title Field!", "An Artist Of Exactly Thirty Ch",
         "Album Name Thirty Chars Long..", "2026", "Comment of 28 chars, v1.1 ok", 7, 17},
        // lame, ID3v1.1, blank-padded
        {"tag_lame_space.mp3", "Two Words", "Someone", "Live", "1999", "short", 12, 133},
        // id3v2 tool, ID3v1 with a 30-character comment, NUL-padded
        {"tag_id3v2_v10.mp3", "Plain Title", "Tool Artist", "Tool Album", "2001",
         "A comment that is 30 chars ok!", 0, 80},
        // id3v2 tool, ID3v1.1
        {"tag_id3v2_v11.mp3", "Track Title", "Tool Artist", "Tool Album", "2002", "With track", 3,
         147},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ID3V1_TAG tag;
        ASSERT_TRUE(Read(Joined("A:\\", c.file), tag, 100));
        EXPECT_STREQ(tag.title, c.title);
        EXPECT_STREQ(tag.artist, c.artist);
        EXPECT_STREQ(tag.album, c.album);
        EXPECT_STREQ(tag.year, c.year);
        EXPECT_STREQ(tag.comment, c.comment);
        EXPECT_EQ(tag.track, c.track);
        EXPECT_EQ(tag.genre, c.genre);
    }
}

TEST_F(Id3Test, FieldsAreTrimmedOnTheRightOnly) {
    struct Case {
        std::string tag;
        const char *title, *comment;
        uint8_t track;
    };
    const std::string blanks30(30, ' ');
    const Case cases[] = {
        {Tag(Padded("Song", 30, ' ')), "Song", "", 0},
        {Tag(std::string(30, 'x')), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "", 0},
        {Tag(blanks30), "", "", 0},
        {Tag(std::string(30, '\0')), "", "", 0},
        {Tag(std::string("Two Words  \0 \0", 14), "", "", "", blanks30), "Two Words", "", 0},
        {Tag("   Lead"), "   Lead", "", 0},
        // Comment byte 28 = 0: byte 29 is the track number, when it is not 0.
        {Tag("T", "", "", "", std::string("Short") + std::string(23, ' ') + '\0' + '\7'), "T",
         "Short", 7},
        {Tag("T", "", "", "", std::string("Short") + std::string(23, ' ') + '\0' + '\0'), "T",
         "Short", 0},
        {Tag("T", "", "", "", std::string(29, 'c') + '\7'), "T", "ccccccccccccccccccccccccccccc\7",
         0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        ID3V1_TAG tag;
        std::memset(&tag, 0x5A, sizeof tag);
        ASSERT_TRUE(Read(Write(Joined("t", std::to_string(n++)), Joined("audio", c.tag)), tag, 2));
        EXPECT_STREQ(tag.title, c.title);
        EXPECT_STREQ(tag.comment, c.comment);
        EXPECT_EQ(tag.track, c.track);
        EXPECT_EQ(tag.genre, 255);
        EXPECT_EQ(tag.title[30], '\0');
        EXPECT_EQ(tag.year[4], '\0');
    }
}

TEST_F(Id3Test, UntaggedAndShortFilesGiveAnEmptyRecordAndKeepThePosition) {
    const std::string tag = Tag("Title");
    struct Case {
        std::string bytes;
        long at;
    };
    const Case cases[] = {
        {"", 0},
        {"TAG", 1},                          // shorter than a tag
        {tag.substr(0, 127), 50},            // one byte short
        {std::string(1000, 'm'), 999},       // no tag
        {tag + std::string(10, 'm'), 5},     // a tag, but not at the end
        {Joined("TAX", tag.substr(3)), 128}, // wrong magic, position at the end
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        std::string path = Write(Joined("u", std::to_string(n++)), c.bytes);
        ID3V1_TAG tag1;
        std::memset(&tag1, 0x5A, sizeof tag1);
        EXPECT_FALSE(Read(path, tag1, c.at));
        EXPECT_TRUE(AllZero(tag1));
    }

    // The next read continues where the file was before the call.
    std::string path = Write("next.mp3", Joined("0123456789", tag));
    Fw([&] {
        FILE* f = Open(path);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fgetc(f), '0');
        ID3V1_TAG t;
        EXPECT_TRUE(ID3_ReadTag(f, t));
        EXPECT_STREQ(t.title, "Title");
        EXPECT_EQ(std::fgetc(f), '1');
        std::fclose(f);
    });
}

TEST_F(Id3Test, GenreNames) {
    struct Case {
        int16_t genre;
        const char* name;
    };
    const Case cases[] = {
        {0, "Blues"},        {79, "Hard Rock"},    {80, "Folk"},
        {133, "Afro-Punk"},  {147, "Synthpop"},    {148, "genre #148"},
        {255, "genre #255"}, {-1, "genre #65535"}, {-32768, "genre #32768"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ID3_GenreName(c.genre), c.name) << c.genre;
    }
    const char* first = ID3_GenreName(200);
    EXPECT_EQ(first, ID3_GenreName(201));
    EXPECT_STREQ(first, "genre #201");
}

TEST_F(Id3Test, GenreTableAgreesWithTheId3v2ToolsList) {
    // The tool spells four names otherwise; this system keeps its own spelling of them.
    const std::map<int, std::string> ownSpelling = {
        {40, "Alternative Rock"}, {67, "Psychadelic"}, {123, "Acapella"}, {133, "Afro-Punk"}};
    std::ifstream in(kFixtures + "genres_id3v2.txt");
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        ASSERT_NE(colon, std::string::npos);
        int number = std::stoi(line.substr(0, colon));
        std::string theirs = line.substr(colon + 2);
        while (!theirs.empty() && theirs.back() == ' ') {
            theirs.pop_back();
        }
        std::string ours = ID3_GenreName(int16_t(number));
        if (ownSpelling.count(number)) {
            EXPECT_EQ(ours, ownSpelling.at(number));
        } else {
            EXPECT_TRUE(strcasecmp(ours.c_str(), theirs.c_str()) == 0)
                << number << ": " << ours << " / " << theirs;
        }
        ++count;
    }
    EXPECT_EQ(count, 148);
}
