// The browser's lists: a folder's subfolders, playlists and tracks in search order, and
// playlists with their display name, stream lines and unreadable lines, read through the board's
// DOS drives.
#include "AppScreenTest.h"

#include "src/app/entrylist.h"
#include "src/platform/dos.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class EntryListTest : public AppScreenTest {
protected:
    void AddDrives(board::BoardConfig& config) override {
        music_ = fs::temp_directory_path() /
                 ("qarvo_music_" + std::to_string(::getpid()) + "_" + std::to_string(serial_++));
        fs::remove_all(music_);
        fs::create_directories(music_);
        config.drives['C'] = music_.string();
    }
    void TearDown() override {
        Fw([] { ClearEntries(); });
        AppScreenTest::TearDown();
        fs::remove_all(music_);
    }
    // Playlist lines are taken from the current folder.
    void OnDriveC() {
        Fw([] {
            DOS_SetDrive(2);
            DOS_ChDir("C:\\");
        });
    }
    void Mkdir(const std::string& name) { fs::create_directories(music_ / name); }
    void Copy(const std::string& fixture, const std::string& name) {
        fs::copy_file(fs::path(QARVO_SOURCE_DIR) / "tests/fixtures/mp3" / fixture, music_ / name,
                      fs::copy_options::overwrite_existing);
    }
    void Text(const std::string& name, const std::string& text) {
        std::ofstream(music_ / name, std::ios::binary) << text;
    }
    // The list as "kind number dispname [name]" lines.
    static std::vector<std::string> List() {
        std::vector<std::string> out;
        for (int i = 0; i < entryCount; ++i) {
            const ENTRY& e = entries[i];
            std::string line =
                std::string(1, e.kind) + " " + std::to_string(e.number) + " " + e.dispname;
            if (std::string(e.name) != e.dispname) {
                line += " [" + std::string(e.name) + "]";
            }
            out.push_back(line);
        }
        return out;
    }
    using Lines = std::vector<std::string>;

    fs::path music_;
    static inline int serial_ = 0;
};

TEST_F(EntryListTest, FolderListsSubfoldersPlaylistsAndTracksInSearchOrder) {
    Mkdir("MUSIC/B");
    Mkdir("MUSIC/A");
    Text("MUSIC/L.M3U", "#QARVO dispname=Party Mix\r\nX.MP3\r\n");
    Copy("tag_id3v2_v10.mp3", "MUSIC/X.MP3"); // title "Plain Title"
    Copy("mpeg1_32k.mp3", "MUSIC/Y.MP3");     // no ID3v1 tag
    char path[ENTRY_PATH_SIZE] = "C:\\MUSIC";
    Fw([&] { ScanFolder(path, "C:\\"); });
    EXPECT_EQ(std::string(path), "C:\\MUSIC");
    EXPECT_EQ(List(), (Lines{"D 0 ..", "D 0 A", "D 0 B", "L 0 Party Mix [L.M3U]",
                             "C 1 Plain Title [X.MP3]", "C 2 Y.MP3"}));
    EXPECT_EQ(nextNumber, 3);
    // The progress count stays on the glass after the last step.
    std::string glass = FbText();
    Fw([&] {
        GFX_Clear();
        GFX_MoveTo(0, 0);
        GFX_Printf("%d files..", 6);
    });
    EXPECT_EQ(glass, FbText());

    // The root lists no "..": entered by a relative name, the path becomes the full folder.
    Fw([&] {
        ClearEntries();
        char root[ENTRY_PATH_SIZE] = "C:\\MUSIC";
        char again[ENTRY_PATH_SIZE] = "..\\MUSIC";
        ScanFolder(again, root);
        EXPECT_EQ(std::string(again), "C:\\MUSIC");
    });
    EXPECT_EQ(List().front(), "D 0 A");
}

TEST_F(EntryListTest, AFolderThatCannotBeEnteredListsTheCurrentOne) {
    Mkdir("ONE");
    Copy("mpeg1_32k.mp3", "ONE/T.MP3");
    char path[ENTRY_PATH_SIZE] = "C:\\ONE";
    char missing[ENTRY_PATH_SIZE] = "C:\\ONE\\LIST.m3u"; // lower case: taken as a folder
    Fw([&] {
        ScanFolder(path, "");
        ClearEntries();
        EXPECT_FALSE(IsPlaylistPath(missing));
        ScanFolder(missing, "");
    });
    EXPECT_EQ(std::string(missing), "C:\\ONE");
    EXPECT_EQ(List(), (Lines{"D 0 ..", "C 1 T.MP3"}));
}

TEST_F(EntryListTest, PlaylistLines) {
    Copy("tag_id3v2_v11.mp3", "T.MP3"); // title "Track Title"
    Copy("mpeg1_32k.mp3", "U.MP3");
    const std::string longPath(90, 'A');
    Text("P.M3U", "# a comment\n"
                  "\n"
                  "MISSING.MP3\n"
                  "T.MP3\n"
                  "http://radio.example/stream\n"
                  "HTTP://LOUD.EXAMPLE/\r\n"
                  "C:\\U.MP3\r\n" +
                      std::string(140, 'x') + "U.MP3\n" + // longer than one read: refused whole
                      longPath + "\n" +                   // does not fit a path buffer
                      std::string(126, '#') + "U.MP3\n"); // 131 characters and its line end
    OnDriveC();
    Fw([] { LoadPlaylist("C:\\P.M3U"); });
    EXPECT_EQ(List(),
              (Lines{"D 0 .. [.]", "C 1 Track Title [T.MP3]", "C 2 http://radio.example/stream",
                     "C 3 HTTP://LOUD.EXAMPLE/", "C 4 C:\\U.MP3"}));
    EXPECT_EQ(nextNumber, 5);
    const std::string out = Out();
    EXPECT_NE(out.find("playlist line too long, skipped: xxxxxxxx"), std::string::npos) << out;
    EXPECT_NE(out.find("playlist path too long, skipped: AAAAAAAA"), std::string::npos) << out;
    // The comment of exactly 131 characters is one line, not a refused one.
    size_t refused = 0;
    for (size_t at = out.find("too long"); at != std::string::npos;
         at = out.find("too long", at + 1)) {
        ++refused;
    }
    EXPECT_EQ(refused, 2u) << out;

    Fw([] {
        ClearEntries();
        LoadPlaylist("C:\\NONE.M3U");
    });
    EXPECT_EQ(List(), (Lines{"D 0 .. [.]"}));
    EXPECT_NE(Out().find("\"C:\\NONE.M3U\" konnte nicht ge\xF6"
                         "ffnet werden!"),
              std::string::npos);
}

TEST_F(EntryListTest, DisplayNameOnlyAmongTheFirstTenLines) {
    Text("TEN.M3U", std::string(9 * 2, '\n').substr(0, 9) + "#QARVO dispname=Tenth\r\n");
    Text("ELEVEN.M3U", std::string(10, '\n') + "#QARVO dispname=Eleventh\n");
    Text("CASE.M3U", "#qarvo dispname=lower\n");
    Text("CUT.M3U", "#QARVO dispname=" + std::string(100, 'n') + "\n");
    std::string ten, eleven, lower, cut;
    Fw([&] {
        char out[ENTRY_PATH_SIZE];
        ReadDispName("C:\\TEN.M3U", out, sizeof out);
        ten = out;
        ReadDispName("C:\\ELEVEN.M3U", out, sizeof out);
        eleven = out;
        ReadDispName("C:\\CASE.M3U", out, sizeof out);
        lower = out;
        ReadDispName("C:\\CUT.M3U", out, sizeof out);
        cut = out;
    });
    EXPECT_EQ(ten, "Tenth");
    EXPECT_EQ(eleven, "");
    EXPECT_EQ(lower, "");
    EXPECT_EQ(cut, std::string(79, 'n'));
}

// A list with more entries than the table holds shows the first ones and says so once.
TEST_F(EntryListTest, AListLongerThanTheTableFillsItAndSaysSo) {
    Copy("mpeg1_32k.mp3", "T.MP3");
    std::string lines;
    for (int i = 0; i < 300; ++i) {
        lines += "T.MP3\n";
    }
    Text("BIG.M3U", lines);
    Text("FULL.M3U", lines.substr(0, 255 * 6) + "MISSING.MP3\n"); // exactly full
    Mkdir("MANY/SUB");
    for (int i = 0; i < 270; ++i) {
        Copy("mpeg1_32k.mp3", "MANY/T" + std::to_string(i) + ".MP3");
    }
    OnDriveC();
    const std::string bigSaid =
        "C:\\BIG.M3U holds more than the list's 256 entries: the rest is not shown.\n";
    Fw([] { LoadPlaylist("C:\\BIG.M3U"); });
    EXPECT_EQ(entryCount, MAX_ENTRIES);
    EXPECT_EQ(nextNumber, 256);
    EXPECT_EQ(entries[255].number, 255);
    EXPECT_EQ(Out(), bigSaid);

    Fw([] {
        ClearEntries();
        LoadPlaylist("C:\\FULL.M3U");
    });
    EXPECT_EQ(entryCount, MAX_ENTRIES);
    EXPECT_EQ(Out(), bigSaid); // nothing more was left out

    char path[ENTRY_PATH_SIZE] = "C:\\MANY";
    Fw([&] {
        ClearEntries();
        ScanFolder(path, "C:\\");
    });
    EXPECT_EQ(entryCount, MAX_ENTRIES);
    EXPECT_EQ(std::string(entries[1].name), "SUB");
    EXPECT_EQ(nextNumber, 255); // "..", SUB and 254 tracks
    EXPECT_EQ(Out(), bigSaid + "C:\\MANY holds more than the list's 256 entries: the rest is not "
                               "shown.\n");
}

// A playlist saved with the UTF-8 byte-order mark keeps its first line.
TEST_F(EntryListTest, ByteOrderMarkBelongsToNoLine) {
    Copy("mpeg1_32k.mp3", "U.MP3");
    const std::string bom = "\xEF\xBB\xBF";
    Text("BOM.M3U", bom + "U.MP3\r\nU.MP3\r\n");
    Text("NAMED.M3U", bom + "#QARVO dispname=Marked\n");
    Text("HALF.M3U", "\xEF\xBBU.MP3\nU.MP3\n"); // no mark: the first line names no file
    OnDriveC();
    std::string named;
    Fw([&] {
        LoadPlaylist("C:\\BOM.M3U");
        char out[ENTRY_PATH_SIZE];
        ReadDispName("C:\\NAMED.M3U", out, sizeof out);
        named = out;
    });
    EXPECT_EQ(List(), (Lines{"D 0 .. [.]", "C 1 U.MP3", "C 2 U.MP3"}));
    EXPECT_EQ(named, "Marked");
    Fw([] {
        ClearEntries();
        LoadPlaylist("C:\\HALF.M3U");
    });
    EXPECT_EQ(List(), (Lines{"D 0 .. [.]", "C 1 U.MP3"}));
}

// The entries' texts come from the board's heap: when it runs out, the entries that could not
// be copied are left out with the system's message, and clearing gives every block back.
TEST_F(EntryListTest, EntriesStopWhereTheHeapEnds) {
    Copy("mpeg1_32k.mp3", "T.MP3");
    Text("FIVE.M3U", "T.MP3\nT.MP3\nT.MP3\nT.MP3\nT.MP3\n");
    OnDriveC();
    const uint32_t before = B().Ram().HeapInUse();
    // Room for the texts of three entries (one paragraph each) and the name of a fourth.
    B().Ram().SetHeapLimit(before + 7 * 16);
    Fw([] { LoadPlaylist("C:\\FIVE.M3U"); });
    EXPECT_EQ(List(), (Lines{"D 0 .. [.]", "C 1 T.MP3", "C 2 T.MP3"}));
    const std::string out = B().Con().Text(board::Console::kOut).substr(outStart_);
    EXPECT_NE(out.find("Zu wenig Speicher!\n"), std::string::npos) << out;
    Fw([] { ClearEntries(); });
    EXPECT_EQ(B().Ram().HeapInUse(), before);
}

// Tracks list by their ID3v2 title, whole (not cut at ID3v1's 30 characters); a file with both
// tags by its ID3v2 title; ID3v1 only and no tag as before.
TEST_F(EntryListTest, TracksByTheirId3v2Title) {
    Copy("v24_mid3v2.mp3", "A.MP3");
    Copy("v2_title_v1_artist.mp3", "B.MP3");
    Copy("tag_lame_full.mp3", "C.MP3");
    Copy("mpeg1_32k.mp3", "D.MP3");
    Text("P.M3U", "A.MP3\nB.MP3\n");
    char path[ENTRY_PATH_SIZE] = "C:\\";
    Fw([&] { ScanFolder(path, "C:\\"); });
    EXPECT_EQ(List(), (Lines{"L 0 P.M3U",
                             "C 1 Gr\xFC\xDF"
                             "e aus __: ein Titel l\xE4nger als drei\xDF"
                             "ig Zeichen [A.MP3]",
                             "C 2 The whole title from the ID3v2 tag, not cut [B.MP3]",
                             "C 3 Thirty Characters Title Field! [C.MP3]", "C 4 D.MP3"}));
    Fw([] {
        ClearEntries();
        LoadPlaylist("C:\\P.M3U");
    });
    EXPECT_EQ(List()[2], "C 2 The whole title from the ID3v2 tag, not cut [B.MP3]");
}

// A full list of tracks whose ID3v2 titles fill the 127 characters the list keeps: every entry
// is listed, and the far heap's peak stays well inside its 512 KiB.
TEST_F(EntryListTest, AFullListOfLongId3v2TitlesFitsTheHeap) {
    Mkdir("FULL");
    // ID3v2.3: header (size 211 in 7-bit bytes: 1, 83), a TIT2 frame of 201 bytes in Latin-1.
    const std::string title(200, 't');
    const std::string tag = std::string("ID3\x03\0\0\0\0\x01\x53", 10) + "TIT2" +
                            std::string("\0\0\0\xC9\0\0\0", 7) + title;
    for (int i = 0; i < 300; ++i) {
        Text("FULL/TRACK" + std::to_string(1000 + i) + ".MP3", tag);
    }
    const uint32_t before = B().Ram().HeapInUse();
    char path[ENTRY_PATH_SIZE] = "C:\\FULL";
    Fw([&] { ScanFolder(path, "C:\\"); });
    EXPECT_EQ(entryCount, MAX_ENTRIES);
    EXPECT_EQ(std::string(entries[255].dispname), std::string(127, 't'));
    EXPECT_EQ(Out().find("Zu wenig Speicher"), std::string::npos);
    EXPECT_LT(B().Ram().HeapPeak() - before, 64u * 1024);
}

TEST_F(EntryListTest, StreamLinesInAnyCase) {
    struct Case {
        const char* line;
        bool stream;
    };
    const Case cases[] = {{"http://x", true},   {"HtTp:", true},      {"http", false},
                          {"https://x", false}, {"C:\\HTTP:", false}, {"", false}};
    for (const Case& c : cases) {
        bool got = false;
        Fw([&] { got = IsStreamLine(c.line); });
        EXPECT_EQ(got, c.stream) << c.line;
    }
}

} // namespace
