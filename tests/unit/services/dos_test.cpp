// The DOS file system through the firmware's doorway, against temporary host folders.
#include "support/BoardTest.h"

#include "board/services/FileSystem.h"
#include "src/platform/console.h"
#include "src/platform/dos.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;
using board::FileSystem;

class DosTest : public BoardTest {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qarvo-dos-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base_ = tmpl;
        fs::create_directories(base_ / "a");
        fs::create_directories(base_ / "c");
        board::BoardConfig config;
        config.drives['A'] = (base_ / "a").string();
        config.drives['C'] = (base_ / "c").string();
        Build(config);
    }
    void TearDown() override {
        BoardTest::TearDown();
        board_.reset();
        fs::remove_all(base_);
    }

    FileSystem& Files() { return *B().Find<FileSystem>(board::kFileSystemName); }

    // A host file under the temporary folder ("a/MUSIC/x.mp3").
    void Put(const std::string& rel, const std::string& bytes) {
        fs::path p = base_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string Host(const std::string& rel) {
        std::ifstream in(base_ / rel, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The whole file as the firmware reads it, or "<fail>".
    std::string ReadDos(const std::string& path, const char* mode = "rb") {
        std::string text;
        Fw([&] {
            FILE* f = DOS_Open(path.c_str(), mode);
            if (f == nullptr) {
                text = "<fail>";
                return;
            }
            char buf[256];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
                text.append(buf, n);
            }
            fclose(f);
        });
        return text;
    }
    // Writes bytes through the firmware's stdio; true when every call succeeded.
    bool WriteDos(const std::string& path, const char* mode, const std::string& bytes) {
        bool ok = false;
        Fw([&] {
            FILE* f = DOS_Open(path.c_str(), mode);
            if (f == nullptr) {
                return;
            }
            bool wrote = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            bool closed = fclose(f) == 0;
            ok = wrote && closed;
        });
        return ok;
    }
    // "NAME attrib size" of every entry a search gives.
    std::vector<std::string> Find(const std::string& pattern, uint8_t attrib) {
        std::vector<std::string> names;
        Fw([&] {
            DOS_FIND f;
            for (int r = DOS_FindFirst(pattern.c_str(), attrib, &f); r == 0; r = DOS_FindNext(&f)) {
                char line[128];
                snprintf(line, sizeof line, "%s %02X %u", f.name, f.attrib,
                         static_cast<unsigned>(f.size));
                names.push_back(line);
            }
        });
        return names;
    }
    std::string ErrorText(const char* prefix) {
        size_t before = B().Con().Text(board::Console::kErr).size();
        Fw([&] { CON_PrintError(prefix); });
        return B().Con().Text(board::Console::kErr).substr(before);
    }
    std::string Cwd() {
        char buf[80];
        std::string r;
        Fw([&] { r = DOS_GetCwd(buf, sizeof buf) ? buf : "<null>"; });
        return r;
    }

    fs::path base_;
};

TEST_F(DosTest, PathsResolveCaseInsensitivelyAndStayOnTheirDrive) {
    Put("a/Music/Rock/song.mp3", "rock");
    Put("a/readme.txt", "top");
    Put("c/etc/passwd", "drive c");
    Put("a/dup.txt", "lower");
    Put("a/DUP.TXT", "upper"); // names that differ only in case: short names by host name order
    mkfifo((base_ / "a/pipe").c_str(), 0666);
    ASSERT_EQ(0, [&] {
        int r = -1;
        Fw([&] { r = DOS_ChDir("\\MUSIC\\ROCK"); });
        return r;
    }());
    struct Case {
        const char* path;
        const char* want;
    } cases[] = {
        {"A:\\MUSIC\\ROCK\\SONG.MP3", "rock"},
        {"a:/music/rock/Song.Mp3", "rock"},
        {"song.mp3", "rock"},
        {"A:SONG.MP3", "rock"},
        {"..\\ROCK\\.\\\\SONG.MP3", "rock"},
        {"\\README.TXT", "top"},
        {"..\\..\\..\\..\\README.TXT", "top"}, // ".." at the root stays at the root
        {"A:\\..\\..\\readme.txt", "top"},
        {"C:\\ETC\\PASSWD", "drive c"},
        {"/etc/passwd", "<fail>"}, // a host path is a path on drive A:
        {"\\README.TXT\\X", "<fail>"},
        {"\\README.TXT\\", "<fail>"}, // a file name with a separator after it
        {"SONG.MP3/", "<fail>"},
        {"\\MUSIC\\NOPE.MP3", "<fail>"},
        {"B:\\README.TXT", "<fail>"}, // no such drive
        {"1:\\README.TXT", "<fail>"},
        {"", "<fail>"},
        {"\\MUSIC", "<fail>"},  // a folder is no file
        {"\\PIPE", "<fail>"},   // nor is a host pipe
        {"\\dup.txt", "lower"}, // a host name as it stands finds itself
        {"\\DUP~1.TXT", "upper"},
        {"\\dup~2.txt", "lower"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadDos(c.path), c.want) << c.path;
    }
    EXPECT_EQ(Find("\\*.*", 0), (std::vector<std::string>{"DUP~1.TXT 20 5", "DUP~2.TXT 20 5",
                                                          "MUSIC 10 0", "README.TXT 20 3"}));
}

// UTF-8 host names list in Latin-1 (ASCII letters upper-cased), a character Latin-1 lacks as
// '_'; each file opens by the name listed and by its host bytes (a playlist's line), and the
// current folder reads back as listed.
TEST_F(DosTest, HostNamesInUtf8ListInLatin1AndOpenByEitherName) {
    Put("c/Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F"
        "e/Tr\xC3\xA4ume.mp3",
        "dreams");
    Put("c/\xE6\x9D\xB1\xE4\xBA\xAC/\xE5\xA4\x9C.mp3", "night");
    Put("c/K\xF6nig.mp3", "latin-1 on the host");
    EXPECT_EQ(Find("C:\\*.*", 0), (std::vector<std::string>{"K\xF6NIG.MP3 20 19",
                                                            "SCH\xF6NE GR\xFC\xDF"
                                                            "E 10 0",
                                                            "__ 10 0"}));
    EXPECT_EQ(Find("C:\\SCH\xF6NE GR\xFC\xDF"
                   "E\\*.MP3",
                   0),
              (std::vector<std::string>{"TR\xE4UME.MP3 20 6"}));
    struct Case {
        const char* path;
        const char* want;
    } cases[] = {
        {"C:\\SCH\xF6NE GR\xFC\xDF"
         "E\\TR\xE4UME.MP3",
         "dreams"},
        {"c:\\sch\xF6ne gr\xFC\xDF"
         "e\\tr\xE4ume.mp3",
         "dreams"},
        {"C:\\Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F"
         "e\\Tr\xC3\xA4ume.mp3",
         "dreams"},
        {"C:\\SCH\xD6NE GR\xDC\xDF"
         "E\\TR\xC4UME.MP3",
         "<fail>"}, // no Latin-1 case change
        {"C:\\__\\_.MP3", "night"},
        {"C:\\\xE6\x9D\xB1\xE4\xBA\xAC\\\xE5\xA4\x9C.mp3", "night"},
        {"C:\\K\xF6NIG.MP3", "latin-1 on the host"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadDos(c.path), c.want) << c.path;
    }
    Fw([] {
        DOS_ChDir("C:\\Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F"
                  "e");
    });
    Fw([] { DOS_SetDrive(2); });
    EXPECT_EQ(Cwd(), "C:\\SCH\xF6NE GR\xFC\xDF"
                     "E");
}

// Host names that show alike (three in characters Latin-1 has not) each list once by a short name
// of their own, numbered in host name order, the same in every listing; each opens by it and by its
// host bytes, find first finds it by either, and the console says once which host names show so.
TEST_F(DosTest, NamesThatShowAlikeGetShortNamesOfTheirOwn) {
    Put("c/j/\xE6\x9D\xB1\xE4\xBA\xAC.mp3", "tokyo"); // U+6771 U+4EAC
    Put("c/j/\xE5\xA4\xA7\xE9\x98\xAA.mp3", "osaka"); // U+5927 U+962A
    Put("c/j/\xE4\xBA\xAC\xE9\x83\xBD.mp3", "kyoto"); // U+4EAC U+90FD
    Put("c/j/\xE5\x8C\x97.mp3", "north");             // U+5317: alone, as it shows
    Put("c/j/__~1.MP3", "taken");                     // a name a short name would take
    const std::vector<std::string> listed = {". 10 0",        ".. 10 0",       "_.MP3 20 5",
                                             "__~1.MP3 20 5", "__~2.MP3 20 5", "__~3.MP3 20 5",
                                             "__~4.MP3 20 5"};
    EXPECT_EQ(Find("C:\\J\\*.*", 0), listed);
    EXPECT_EQ(Find("C:\\J\\*.*", 0), listed);
    struct Case {
        std::string path, want;
    } cases[] = {
        {"C:\\J\\__~1.MP3", "taken"},
        {"C:\\J\\__~2.MP3", "kyoto"},
        {"C:\\J\\__~3.MP3", "osaka"},
        {"C:\\J\\__~4.MP3", "tokyo"},
        {"C:\\J\\_.MP3", "north"},
        {"C:\\J\\__.MP3", "<fail>"},
        {"C:\\J\\\xE5\xA4\xA7\xE9\x98\xAA.mp3", "osaka"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadDos(c.path), c.want) << c.path;
    }
    EXPECT_EQ(Find("C:\\J\\\xE6\x9D\xB1\xE4\xBA\xAC.MP3", 0),
              (std::vector<std::string>{"__~4.MP3 20 5"}));
    const std::string said = "Host names that show alike, listed by short names in ";
    const std::string out = B().Con().Text(board::Console::kOut);
    ASSERT_NE(out.find(said), std::string::npos) << out;
    EXPECT_EQ(out.find(said, out.find(said) + 1), std::string::npos) << out;
    EXPECT_NE(out.find("  __~2.MP3 is <U+4EAC><U+90FD>.mp3\n  __~3.MP3 is <U+5927><U+962A>.mp3\n"
                       "  __~4.MP3 is <U+6771><U+4EAC>.mp3\n"),
              std::string::npos)
        << out;
    Fw([] { DOS_SetDrive(2); });
    // A current folder shows by its short name.
    Put("c/\xE9\x9F\xB3/x.mp3", "x");
    Put("c/\xE6\xA5\xBD/y.mp3", "y");
    Fw([] {
        DOS_SetDrive(2);
        DOS_ChDir("C:\\_~2");
    });
    EXPECT_EQ(Cwd(), "C:\\_~2");
    EXPECT_EQ(ReadDos("X.MP3"), "x");
}

// A folder's names are read once and kept while it is unchanged; a change on the host shows at
// the next lookup, also one that leaves the folder's time stamp as it was while the folder was
// fresh (a change within the time stamp's granularity).
TEST_F(DosTest, LookupsSeeHostChangesToAFolder) {
    Put("c/old/a.mp3", "a");
    Put("c/old/b.mp3", "b");
    const fs::path old = base_ / "c/old";
    auto setModified = [](const fs::path& p, const struct timespec& t) {
        const struct timespec times[2] = {t, t};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    };
    struct timespec past = {::time(nullptr) - 60, 0};
    setModified(old, past);
    EXPECT_EQ(ReadDos("C:\\OLD\\A.MP3"), "a"); // read and kept
    Put("c/old/New.mp3", "new");
    EXPECT_EQ(ReadDos("C:\\OLD\\NEW.MP3"), "new");
    setModified(old, past);
    EXPECT_EQ(ReadDos("C:\\OLD\\B.MP3"), "b");
    fs::remove(old / "b.mp3");
    EXPECT_EQ(ReadDos("C:\\OLD\\B.MP3"), "<fail>");
    setModified(old, past);
    EXPECT_EQ(ReadDos("C:\\OLD\\A.MP3"), "a");
    fs::rename(old / "a.mp3", old / "c.mp3");
    EXPECT_EQ(ReadDos("C:\\OLD\\A.MP3"), "<fail>");
    EXPECT_EQ(ReadDos("C:\\OLD\\C.MP3"), "a");

    // A fresh folder: the time stamp put back after the change, as a coarse clock would leave it.
    Put("c/fresh/a.mp3", "a");
    struct stat st;
    ASSERT_EQ(::stat((base_ / "c/fresh").c_str(), &st), 0);
    EXPECT_EQ(ReadDos("C:\\FRESH\\A.MP3"), "a");
    Put("c/fresh/b.mp3", "b");
    setModified(base_ / "c/fresh", st.st_mtim);
    EXPECT_EQ(ReadDos("C:\\FRESH\\B.MP3"), "b");
}

TEST_F(DosTest, SymbolicLinksLeadingOutOfTheDriveAreRefused) {
    Put("outside/secret.txt", "secret");
    Put("a/inner/file.txt", "inner");
    fs::create_symlink(base_ / "outside", base_ / "a/out");
    fs::create_symlink(base_ / "outside/secret.txt", base_ / "a/secret.txt");
    fs::create_symlink(base_ / "nowhere", base_ / "a/dangling.txt");
    fs::create_symlink(base_ / "a/inner", base_ / "a/alias");

    EXPECT_EQ(ReadDos("\\OUT\\SECRET.TXT"), "<fail>");
    EXPECT_EQ(ReadDos("\\SECRET.TXT"), "<fail>");
    EXPECT_EQ(ReadDos("\\ALIAS\\FILE.TXT"), "inner");
    // Writing through a dangling link would create a file outside.
    EXPECT_FALSE(WriteDos("\\DANGLING.TXT", "wb", "x"));
    EXPECT_FALSE(fs::exists(base_ / "nowhere"));
    int r = 0;
    Fw([&] { r = DOS_ChDir("\\OUT"); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(Find("*.*", 0), (std::vector<std::string>{"ALIAS 10 0", "INNER 10 0"}));
}

TEST_F(DosTest, NoWriteRenameOrRemoveReachesOutsideTheDrive) {
    Put("outside/secret.txt", "secret");
    Put("a/one.txt", "1");
    fs::create_symlink(base_ / "outside", base_ / "a/out");
    fs::create_symlink(base_ / "outside/secret.txt", base_ / "a/secret.txt");
    for (const char* mode : {"wb", "ab", "r+b", "w+b"}) {
        EXPECT_FALSE(WriteDos("\\SECRET.TXT", mode, "x")) << mode;
        EXPECT_FALSE(WriteDos("\\OUT\\SECRET.TXT", mode, "x")) << mode;
        EXPECT_FALSE(WriteDos("\\OUT\\NEW.TXT", mode, "x")) << mode;
    }
    EXPECT_FALSE(WriteDos("..\\OUTSIDE\\NEW.TXT", "wb", "x"));
    struct Case {
        const char* from;
        const char* to; // nullptr: remove
    } cases[] = {
        {"ONE.TXT", "OUT\\ONE.TXT"},
        {"ONE.TXT", "\\..\\OUTSIDE\\ONE.TXT"},
        {"SECRET.TXT", "MINE.TXT"},
        {"OUT\\SECRET.TXT", "MINE.TXT"},
        {"SECRET.TXT", nullptr},
        {"OUT\\SECRET.TXT", nullptr},
        {"\\", "ROOT"},
    };
    for (const Case& c : cases) {
        int r = 0;
        Fw([&] { r = c.to ? DOS_Rename(c.from, c.to) : DOS_Remove(c.from); });
        EXPECT_EQ(r, -1) << c.from << " " << (c.to ? c.to : "removed");
    }
    EXPECT_EQ(Host("outside/secret.txt"), "secret");
    EXPECT_EQ(Host("a/one.txt"), "1");
    std::vector<std::string> outside;
    for (const auto& e : fs::directory_iterator(base_ / "outside")) {
        outside.push_back(e.path().filename().string());
    }
    EXPECT_EQ(outside, std::vector<std::string>{"secret.txt"});
}

TEST_F(DosTest, LinkLoopsPipesAndDevicesAreNoFiles) {
    fs::create_symlink(base_ / "a/loop", base_ / "a/loop");
    fs::create_symlink(base_ / "a/pong", base_ / "a/ping");
    fs::create_symlink(base_ / "a/ping", base_ / "a/pong");
    fs::create_symlink("/dev/zero", base_ / "a/zero");
    ASSERT_EQ(mkfifo((base_ / "a/pipe").c_str(), 0666), 0);
    // A device node needs the right to make one; without it the rest still holds.
    const bool device = mknod((base_ / "a/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    for (const char* path : {"\\LOOP", "\\PING", "\\PING\\X.TXT", "\\ZERO", "\\PIPE", "\\NULL"}) {
        EXPECT_EQ(ReadDos(path), "<fail>") << path;
        // A pipe opened for writing would wait for a reader: refused before any open.
        EXPECT_FALSE(WriteDos(path, "wb", "x")) << path;
        EXPECT_FALSE(WriteDos(path, "ab", "x")) << path;
        int r = 0;
        Fw([&] { r = DOS_ChDir(path); });
        EXPECT_EQ(r, -1) << path;
    }
    EXPECT_EQ(Find("*.*", 0xFF), std::vector<std::string>{});
    if (device) {
        struct stat st;
        ASSERT_EQ(::stat((base_ / "a/null").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)); // still the device, not a file made in its place
    }
}

TEST_F(DosTest, SearchesGiveUpperCaseNamesInOrderWithAttributes) {
    Put("a/MUSIC/y.mp3", "12345");
    Put("a/MUSIC/X.MP3", "123");
    Put("a/MUSIC/list.m3u", "");
    Put("a/MUSIC/notes", "n");
    Put("a/MUSIC/.hidden.mp3", "h");
    fs::create_directories(base_ / "a/MUSIC/b");
    fs::create_directories(base_ / "a/MUSIC/A");
    Put("a/top.mp3", "t");
    using V = std::vector<std::string>;
    struct Case {
        const char* pattern;
        uint8_t attrib;
        V want;
    } cases[] = {
        // Folders come with attributes 0, marked by their attribute byte.
        {"A:\\MUSIC\\*.*",
         0,
         {". 10 0", ".. 10 0", "A 10 0", "B 10 0", "LIST.M3U 20 0", "NOTES 20 1", "X.MP3 20 3",
          "Y.MP3 20 5"}},
        {"\\music\\*.mp3", 0, {"X.MP3 20 3", "Y.MP3 20 5"}},
        {"\\MUSIC\\*.MP3", DOS_ATTR_HIDDEN, {".HIDDEN.MP3 22 1", "X.MP3 20 3", "Y.MP3 20 5"}},
        {"\\MUSIC\\?.mp3", 0, {"X.MP3 20 3", "Y.MP3 20 5"}},
        {"\\MUSIC\\*.m3u", DOS_ATTR_SYSTEM, {"LIST.M3U 20 0"}},
        {"\\MUSIC\\y.MP3", 0, {"Y.MP3 20 5"}},
        {"\\MUSIC\\*",
         0,
         {". 10 0", ".. 10 0", "A 10 0", "B 10 0", "LIST.M3U 20 0", "NOTES 20 1", "X.MP3 20 3",
          "Y.MP3 20 5"}},
        {"\\MUSIC\\*.wav", 0, {}},
        {"\\NOPE\\*.*", 0, {}},
        // The root has no "." and "..".
        {"*.*", 0, {"MUSIC 10 0", "TOP.MP3 20 1"}},
        {"A:*.mp3", 0, {"TOP.MP3 20 1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Find(c.pattern, c.attrib), c.want) << c.pattern;
    }
}

TEST_F(DosTest, InterleavedAndAbandonedSearchesKeepTheirPlace) {
    for (char c = 'A'; c <= 'E'; ++c) {
        Put(std::string("a/") + c + ".MP3", "");
    }
    std::string order;
    Fw([&] {
        DOS_FIND abandoned;
        for (int i = 0; i < 100; ++i) {
            DOS_FindFirst("*.MP3", 0, &abandoned);
        }
        DOS_FIND one, two;
        DOS_FindFirst("*.MP3", 0, &one);
        DOS_FindFirst("*.MP3", 0, &two);
        order += one.name[0];
        order += two.name[0];
        while (DOS_FindNext(&one) == 0) {
            order += one.name[0];
            if (DOS_FindNext(&two) == 0) {
                order += static_cast<char>(two.name[0] + 32);
            }
        }
        order += DOS_FindNext(&one) == 0 ? "!" : "."; // stays at the end
    });
    EXPECT_EQ(order, "AABbCcDdEe.");
}

TEST_F(DosTest, EachDriveKeepsItsCurrentFolder) {
    fs::create_directories(base_ / "a/Prog");
    fs::create_directories(base_ / "c/mp3/Rock");
    Put("c/file.txt", "");
    std::vector<int> results;
    char a[64], c[64], cur[64];
    int count = 0, drive = -1;
    Fw([&] {
        results.push_back(DOS_ChDir("prog"));
        results.push_back(DOS_ChDir("C:\\MP3\\ROCK")); // another drive's folder
        results.push_back(DOS_ChDir("C:.."));
        results.push_back(DOS_ChDir("C:\\FILE.TXT")); // no folder
        results.push_back(DOS_ChDir("NOPE"));
        results.push_back(DOS_ChDir("A:"));
        results.push_back(DOS_GetCurDir(1, a));
        results.push_back(DOS_GetCurDir(3, c));
        results.push_back(DOS_GetCurDir(2, cur)); // B: is not there
        count = DOS_SetDrive(2);
        drive = DOS_GetDrive();
        results.push_back(DOS_GetCurDir(0, cur));
    });
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, -1, -1, -1, 0, 0, -1, 0}));
    EXPECT_STREQ(a, "PROG");
    EXPECT_STREQ(c, "MP3");
    EXPECT_STREQ(cur, "MP3");
    EXPECT_EQ(count, 3); // A: to C:
    EXPECT_EQ(drive, 2);
    EXPECT_EQ(Cwd(), "C:\\MP3");
    Fw([&] {
        DOS_SetDrive(1); // B: does not exist: C: stays current
        DOS_ChDir("\\");
    });
    EXPECT_EQ(Cwd(), "C:\\");
    Fw([&] { DOS_SetDrive(0); });
    EXPECT_EQ(Cwd(), "A:\\PROG");
    char small[6];
    char* got = &small[0];
    Fw([&] { got = DOS_GetCwd(small, sizeof small); });
    EXPECT_EQ(got, nullptr); // "A:\PROG" needs 8 characters
}

TEST_F(DosTest, OverLongPathsAndNamesFailCleanly) {
    // Names longer than a path holds, alike in the first 79 characters, list and open by short
    // names of their own.
    std::string longName(100, 'x');
    Put("a/" + longName + "1.mp3", "long one");
    Put("a/" + longName + "2.mp3", "long two");
    Put("a/ok.txt", "ok");
    const std::string shortName = std::string(70, 'X') + "~";
    EXPECT_EQ(Find("*.*", 0), (std::vector<std::string>{"OK.TXT 20 2", shortName + "1.MP3 20 8",
                                                        shortName + "2.MP3 20 8"}));
    EXPECT_EQ(ReadDos("\\" + longName + "1.mp3"), "<fail>");
    EXPECT_EQ(ReadDos(shortName + "2.MP3"), "long two");
    EXPECT_FALSE(WriteDos("\\" + std::string(90, 'y'), "wb", "x"));
    EXPECT_EQ(ReadDos(std::string(200, '\\') + "OK.TXT"), "<fail>");

    // Folders nest until the current folder would not fit getcurdir's 64 characters.
    std::string rel = "a";
    std::string dos;
    for (int i = 0; i < 9; ++i) {
        rel += "/DEEPER" + std::to_string(i);
        dos += "\\DEEPER" + std::to_string(i);
    }
    fs::create_directories(base_ / rel);
    int ok = -1, tooDeep = 0;
    Fw([&] {
        ok = DOS_ChDir(dos.substr(0, 8 * 8).c_str()); // 8 levels: 63 characters after "\"
        tooDeep = DOS_ChDir(dos.c_str());             // 9 levels: 71
    });
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(tooDeep, -1);
    EXPECT_EQ(Cwd(), "A:" + dos.substr(0, 8 * 8));
}

TEST_F(DosTest, TextModeTurnsLineEndsAndBinaryModeLeavesThem) {
    EXPECT_TRUE(WriteDos("T.TXT", "wt", "a\nb\n"));
    EXPECT_EQ(Host("a/T.TXT"), "a\r\nb\r\n");
    EXPECT_TRUE(WriteDos("D.TXT", "w", "a\n")); // text is the default
    EXPECT_EQ(Host("a/D.TXT"), "a\r\n");
    EXPECT_TRUE(WriteDos("B.BIN", "wb", "a\nb\r\n"));
    EXPECT_EQ(Host("a/B.BIN"), "a\nb\r\n");
    EXPECT_TRUE(WriteDos("T.TXT", "at", "c\n"));
    EXPECT_EQ(Host("a/T.TXT"), "a\r\nb\r\nc\r\n");

    Put("a/mixed.txt", "x\r\ny\rz\n\r");
    EXPECT_EQ(ReadDos("MIXED.TXT", "rt"), "x\ny\rz\n\r");
    EXPECT_EQ(ReadDos("MIXED.TXT", "r"), "x\ny\rz\n\r");
    EXPECT_EQ(ReadDos("MIXED.TXT", "rb"), "x\r\ny\rz\n\r");

    // CR LF pairs split across the stream's reads of the flash.
    std::string raw, want;
    for (int i = 0; i < 9000; ++i) {
        raw += "abc\r\n";
        want += "abc\n";
    }
    Put("a/big.txt", raw);
    EXPECT_EQ(ReadDos("BIG.TXT", "rt"), want);
}

TEST_F(DosTest, ModesCreateTruncateAppendAndUpdate) {
    EXPECT_TRUE(WriteDos("new.txt", "wb", "hello"));
    EXPECT_EQ(Host("a/NEW.TXT"), "hello"); // created in upper case
    EXPECT_EQ(ReadDos("NEW.TXT", "rb"), "hello");
    EXPECT_TRUE(WriteDos("New.Txt", "ab", "!"));
    EXPECT_EQ(Host("a/NEW.TXT"), "hello!");
    std::string seen;
    Fw([&] {
        FILE* f = DOS_Open("NEW.TXT", "r+b");
        fseek(f, 1, SEEK_SET);
        fputc('E', f);
        fseek(f, -1, SEEK_END);
        seen = static_cast<char>(fgetc(f));
        seen += std::to_string(ftell(f));
        fclose(f);
    });
    EXPECT_EQ(seen, "!6");
    EXPECT_EQ(Host("a/NEW.TXT"), "hEllo!");
    EXPECT_TRUE(WriteDos("NEW.TXT", "wb", ""));
    EXPECT_EQ(Host("a/NEW.TXT"), "");

    for (const char* mode : {"", "x", "rq", "rbt", "+r"}) {
        EXPECT_EQ(ReadDos("NEW.TXT", mode), "<fail>") << mode;
    }
    EXPECT_EQ(ErrorText(""), "Invalid argument\n");
    EXPECT_FALSE(WriteDos("A*B.TXT", "wb", "x"));
    EXPECT_EQ(ReadDos("NONE.TXT", "r+b"), "<fail>"); // r+ does not create
    EXPECT_EQ(ErrorText("NONE.TXT"), "NONE.TXT: No such file or directory\n");
    EXPECT_EQ(Files().OpenFiles(), 0);
}

TEST_F(DosTest, RenameAndRemoveFollowDos) {
    Put("a/one.txt", "1");
    Put("a/two.txt", "2");
    Put("c/three.txt", "3");
    fs::create_directories(base_ / "a/Dir");
    struct Case {
        const char* from;
        const char* to; // nullptr: remove
        int result;
        const char* error;
    } cases[] = {
        {"ONE.TXT", "TWO.TXT", -1, "Permission denied\n"}, // the target exists
        {"ONE.TXT", "C:\\ONE.TXT", -1, "Not same device\n"},
        {"NONE.TXT", "X.TXT", -1, "No such file or directory\n"},
        {"ONE.TXT", "DIR\\Moved.txt", 0, nullptr},
        {"\\DIR\\MOVED.TXT", "\\dir\\moved.TXT", 0, nullptr}, // a change of case only
        {"DIR", nullptr, -1, "Permission denied\n"},          // remove does not take folders
        {"NONE.TXT", nullptr, -1, "No such file or directory\n"},
        {"C:\\THREE.TXT", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        int r = 99;
        Fw([&] { r = c.to ? DOS_Rename(c.from, c.to) : DOS_Remove(c.from); });
        EXPECT_EQ(r, c.result) << c.from;
        if (c.error) {
            EXPECT_EQ(ErrorText(""), c.error) << c.from;
        }
    }
    EXPECT_EQ(Host("a/two.txt"), "2");
    EXPECT_EQ(Host("a/Dir/MOVED.TXT"), "1");
    EXPECT_FALSE(fs::exists(base_ / "a/one.txt"));
    EXPECT_FALSE(fs::exists(base_ / "c/three.txt"));
}

TEST_F(DosTest, ReadErrorAfterSomeBytesFailsTheRead) {
    Put("a/MUSIC/x.mp3", std::string(1000, 'm'));
    Files().InjectReadError("a:\\music\\X.MP3", 300);
    size_t got = 0;
    bool error = false, eof = true;
    Fw([&] {
        FILE* f = DOS_Open("\\MUSIC\\X.MP3", "rb");
        char buf[1000];
        got = fread(buf, 1, sizeof buf, f);
        error = ferror(f) != 0;
        eof = feof(f) != 0;
        fclose(f);
    });
    EXPECT_EQ(got, 300u);
    EXPECT_TRUE(error);
    EXPECT_FALSE(eof);
    EXPECT_EQ(ErrorText("X.MP3"), "X.MP3: Read fault\n");
    Files().ClearReadErrors();
    EXPECT_EQ(ReadDos("\\MUSIC\\X.MP3").size(), 1000u);
}

// The card failing under an open file, a folder whose directory cannot be read, and a file
// removed between the search that reports it and the open.
TEST_F(DosTest, CardFaultsFailReadsSearchesAndOpens) {
    Put("c/MUSIC/x.mp3", std::string(40000, 'm'));
    Put("c/MUSIC/y.mp3", "y");
    Put("c/MUSIC/SUB/z.mp3", "z");
    size_t first = 0, second = 0;
    bool error = false;
    Fw([&] {
        FILE* f = DOS_Open("C:\\MUSIC\\X.MP3", "rb");
        setvbuf(f, nullptr, _IONBF, 0);
        char buf[1000];
        first = fread(buf, 1, sizeof buf, f);
        Files().FailReadsFrom(B().Now());
        second = fread(buf, 1, sizeof buf, f);
        error = ferror(f) != 0;
        fclose(f);
    });
    EXPECT_EQ(first, 1000u);
    EXPECT_EQ(second, 0u);
    EXPECT_TRUE(error);
    EXPECT_EQ(ErrorText(""), "Read fault\n");
    Files().FailReadsFrom(board::kNever);
    EXPECT_EQ(ReadDos("C:\\MUSIC\\Y.MP3"), "y");

    Files().SetUnreadable("c:\\music");
    EXPECT_TRUE(Find("C:\\MUSIC\\*.*", 0).empty());
    EXPECT_EQ(ErrorText(""), "Permission denied\n");
    EXPECT_EQ(ReadDos("C:\\MUSIC\\Y.MP3"), "<fail>");
    EXPECT_EQ(ReadDos("C:\\MUSIC\\SUB\\Z.MP3"), "z");
    Files().SetUnreadable("C:\\MUSIC", false);

    std::vector<std::string> seen;
    Files().OnFound([&](const std::string& path) {
        seen.push_back(path);
        fs::remove(base_ / "c/MUSIC/y.mp3");
    });
    EXPECT_EQ(Find("C:\\MUSIC\\*.MP3", 0),
              (std::vector<std::string>{"X.MP3 20 40000", "Y.MP3 20 1"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"C:\\MUSIC\\X.MP3", "C:\\MUSIC\\Y.MP3"}));
    EXPECT_EQ(ReadDos("C:\\MUSIC\\Y.MP3"), "<fail>");
    EXPECT_EQ(ErrorText(""), "No such file or directory\n");
}

TEST_F(DosTest, FullDiskFailsTheWritePartWay) {
    Files().SetFreeSpace('A', 10);
    int closed = 0;
    Fw([&] {
        FILE* f = DOS_Open("QARVO.INI", "wt");
        fputs("VOLUME=75\nBASS=0\n", f); // 19 bytes with the carriage returns
        closed = fclose(f);
    });
    EXPECT_EQ(closed, EOF);
    EXPECT_EQ(Host("a/QARVO.INI"), "VOLUME=75\r");
    EXPECT_EQ(ErrorText("QARVO.INI"), "QARVO.INI: No space left on device\n");

    // A large write fails at once; the error stays on the stream.
    Files().SetFreeSpace('A', 1000);
    size_t wrote = 0;
    bool error = false;
    Fw([&] {
        FILE* f = DOS_Open("BIG.BIN", "wb");
        std::string data(50000, 'd');
        wrote = fwrite(data.data(), 1, data.size(), f);
        fflush(f);
        error = ferror(f) != 0;
        fclose(f);
    });
    EXPECT_LT(wrote, 50000u);
    EXPECT_TRUE(error);
    EXPECT_EQ(fs::file_size(base_ / "a/BIG.BIN"), 1000u);

    EXPECT_TRUE(WriteDos("C:\\OTHER.INI", "wb", "other drives have room"));
    EXPECT_FALSE(WriteDos("EMPTY.TXT", "wb", "x"));
    Files().ClearFreeSpaceLimit('A');
    EXPECT_TRUE(WriteDos("EMPTY.TXT", "wb", "x"));

    // Overwriting takes no space; removing or truncating a file gives its bytes back.
    Files().SetFreeSpace('A', 0);
    EXPECT_TRUE(WriteDos("BIG.BIN", "r+b", std::string(1000, 'o')));
    EXPECT_FALSE(WriteDos("BIG.BIN", "ab", "x"));
    Fw([] { DOS_Remove("BIG.BIN"); });
    EXPECT_TRUE(WriteDos("NEW.BIN", "wb", std::string(999, 'n')));
    EXPECT_TRUE(WriteDos("EMPTY.TXT", "wb", "yy")); // its old byte and the last free one
    EXPECT_FALSE(WriteDos("EMPTY.TXT", "ab", "z"));
}

TEST_F(DosTest, WriteProtectedFolderRefusesChangesButReads) {
    Put("a/LOCKED/old.txt", "old");
    Put("a/open.txt", "open");
    Files().SetWriteProtected("A:\\locked");
    EXPECT_FALSE(WriteDos("\\LOCKED\\NEW.TXT", "wb", "x"));
    EXPECT_EQ(ErrorText("NEW.TXT"), "NEW.TXT: Permission denied\n");
    EXPECT_FALSE(WriteDos("\\LOCKED\\OLD.TXT", "ab", "x"));
    EXPECT_EQ(ReadDos("\\LOCKED\\OLD.TXT"), "old");
    int removed = 0, renamedIn = 0;
    Fw([&] {
        removed = DOS_Remove("\\LOCKED\\OLD.TXT");
        renamedIn = DOS_Rename("OPEN.TXT", "LOCKED\\OPEN.TXT");
    });
    EXPECT_EQ(removed, -1);
    EXPECT_EQ(renamedIn, -1);
    EXPECT_EQ(Find("\\LOCKED\\*.TXT", 0), (std::vector<std::string>{"OLD.TXT 21 3"}));
    EXPECT_TRUE(WriteDos("OPEN.TXT", "ab", "!"));

    // A whole drive, set while a file is open for writing.
    bool ok = true;
    Fw([&] {
        FILE* f = DOS_Open("C:\\LOG.TXT", "wb");
        Files().SetWriteProtected("C:");
        fputs("late", f);
        ok = fclose(f) == 0;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(Host("c/LOG.TXT"), "");
}

TEST_F(DosTest, FilesCostVirtualTimeAndAreClosedWhenARunIsCutShort) {
    Put("a/big.bin", std::string(64 * 1024, 'b'));
    FileSystem::Costs costs;
    board::Time open = 0, work = 0;
    Fw([&] {
        board::Time t0 = B().Now();
        FILE* f = DOS_Open("BIG.BIN", "r+b");
        open = B().Now() - t0;
        static char buf[16384];
        t0 = B().Now();
        fread(buf, 1, sizeof buf, f);
        fseek(f, -128, SEEK_END);
        fread(buf, 1, sizeof buf, f); // gets only the last 128 bytes
        fseek(f, 0, SEEK_END);
        fwrite(buf, 1, 2048, f);
        fflush(f);
        work = B().Now() - t0;
        fclose(f);
    });
    EXPECT_EQ(open, costs.call);
    // Every call to the flash pays its share, a read only for the bytes it got.
    const FileSystem::Counters& n = Files().Count();
    EXPECT_EQ(n.bytesRead, 16384u + 128u);
    EXPECT_EQ(n.bytesWritten, 2048u);
    EXPECT_EQ(work, static_cast<board::Time>(n.reads + n.seeks) * costs.readCall +
                        17 * costs.readPerKiB - costs.readPerKiB * 7 / 8 + costs.writeCall +
                        2 * costs.writePerKiB);

    // A time limit in the middle of reading leaves the file open; the board closes it.
    B().SetTimeLimit(B().Now() + 2 * board::kMillisecond);
    board::StopReason stop = Fw([&] {
        FILE* f = DOS_Open("BIG.BIN", "rb");
        char buf[512];
        while (fread(buf, 1, sizeof buf, f) > 0) {
            fseek(f, 0, SEEK_SET);
        }
    });
    EXPECT_EQ(stop, board::StopReason::kTimeLimit);
    EXPECT_EQ(Files().OpenFiles(), 1);
    EXPECT_EQ(Files().OpenFileNames(), std::vector<std::string>{"A:\\BIG.BIN"});
}

TEST_F(DosTest, OtherModelsFindHostPathsUnderTheSameRules) {
    Put("a/chip.ini", "[STDIO]\n");
    EXPECT_EQ(Files().HostPath("A:\\CHIP.INI"), (base_ / "a/chip.ini").string());
    EXPECT_EQ(Files().HostPath("A:\\..\\..\\c\\x"), std::nullopt);
    EXPECT_EQ(Files().LastError(), FileSystem::Error::kNone);
}

TEST_F(DosTest, HostFilesThatMayNotBeWrittenAreReadOnly) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write every file";
    }
    Put("a/fixed.txt", "fixed");
    fs::permissions(base_ / "a/fixed.txt", fs::perms::owner_read);
    EXPECT_EQ(Find("*.*", 0), (std::vector<std::string>{"FIXED.TXT 21 5"}));
    EXPECT_FALSE(WriteDos("FIXED.TXT", "ab", "x"));
    EXPECT_EQ(ErrorText(""), "Permission denied\n");
    int removed = 0;
    Fw([&] { removed = DOS_Remove("FIXED.TXT"); });
    EXPECT_EQ(removed, -1);
    EXPECT_EQ(ReadDos("FIXED.TXT"), "fixed");
}
