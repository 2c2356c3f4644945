// The settings file: loading, lookups, stores and writing back, on the board with a host
// folder as drive A:.
#include "support/BoardTest.h"
#include "support/TempFolder.h"

#include "board/services/FileSystem.h"

#include "src/settings/settings.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const char kOpenFailed[] = "\"A:\\QARVO.INI\" konnte nicht ge\xF6"
                           "ffnet werden!";

} // namespace

class SettingsTest : public BoardTest {
protected:
    void SetUp() override { Fresh(); }
    // A new board with the test's folder as drive A:.
    void Fresh() {
        board::BoardConfig config;
        config.drives['A'] = disk_.Path();
        Build(config);
    }
    std::string Out() { return B().Con().Text(board::Console::kOut); }
    board::FileSystem* Files() { return B().Find<board::FileSystem>(board::kFileSystemName); }

    // Loads QARVO.INI, stores one key into a new section and destroys the object: what the file
    // then holds.
    std::string RoundTrip() {
        Fw([] {
            SettingsFile s;
            s.Load("A:\\QARVO.INI");
            s.SetString("ZZ", "K", "1");
        });
        return disk_.Read("QARVO.INI");
    }

    TempFolder disk_;
};

TEST_F(SettingsTest, MissingFileGivesDefaultsAndStoresAreReadBack) {
    Fw([&] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        EXPECT_EQ(Out(), kOpenFailed); // no line end follows
        EXPECT_FALSE(s.HasSection("SETTINGS"));
        EXPECT_STREQ(s.GetString("SETTINGS", "ROOT"), "");
        EXPECT_EQ(s.GetInt("SETTINGS", "VOLUME", 75), 75);
        EXPECT_EQ(s.GetHex("RC_KEYS", "PLAY", -2), 0xFFFFFFFEu); // default sign-extended

        s.SetString("SETTINGS", "ROOT", "C:\\MUSIC");
        s.SetInt("SETTINGS", "BALANCE", -12);
        s.SetHex("RC_KEYS", "PLAY", 0x40000C35u);
        EXPECT_TRUE(s.HasSection("SETTINGS"));
        EXPECT_TRUE(s.HasSection("RC_KEYS"));
        EXPECT_STREQ(s.GetString("SETTINGS", "ROOT"), "C:\\MUSIC");
        EXPECT_STREQ(s.GetString("SETTINGS", "BALANCE"), "-12");
        EXPECT_EQ(s.GetInt("SETTINGS", "BALANCE", 0), -12);
        EXPECT_STREQ(s.GetString("RC_KEYS", "PLAY"), "0x40000c35");
        EXPECT_EQ(s.GetHex("RC_KEYS", "PLAY", 0), 0x40000C35u);
        // A key is looked up in its own section only.
        EXPECT_STREQ(s.GetString("RC_KEYS", "ROOT"), "");

        s.SetHex("RC_KEYS", "STOP", 0);
        EXPECT_STREQ(s.GetString("RC_KEYS", "STOP"), "0x0");
        s.SetHex("RC_KEYS", "STOP", 0xFFFFFFFFu);
        EXPECT_STREQ(s.GetString("RC_KEYS", "STOP"), "0xffffffff");
        s.SetInt("SETTINGS", "BALANCE", -32768);
        EXPECT_EQ(s.GetInt("SETTINGS", "BALANCE", 0), -32768);
    });
}

TEST_F(SettingsTest, ValueConversions) {
    struct Case {
        const char* text;
        int16_t asInt;  // GetInt, default 99
        uint32_t asHex; // GetHex, default -1
    };
    const Case cases[] = {
        {"75", 75, 0x75},
        {"  -40", -40, 0xFFFFFFC0u},
        {"+7x", 7, 0x7},
        {"abc", 0, 0xABC},        // no decimal digits: 0
        {"70000", 4464, 0x70000}, // the low 16 bits
        {"-70000", -4464, 0xFFF90000u},
        {"99999999999", -1, 0xFFFFFFFFu}, // 32-bit conversion saturates
        {"0XABCDEF12", 0, 0xABCDEF12u},
        {"abcdef12", 0, 0xABCDEF12u}, // the same number without the prefix
        {"0x", 0, 0},
        {"", 0, 0xFFFFFFFFu}, // no hexadecimal digit: the default
        {"zz", 0, 0xFFFFFFFFu},
        {"-0x10", 0, 0xFFFFFFF0u},
    };
    Fw([&] {
        SettingsFile s;
        for (const Case& c : cases) {
            s.SetString("S", "K", c.text);
            EXPECT_EQ(s.GetInt("S", "K", 99), c.asInt) << '"' << c.text << '"';
            EXPECT_EQ(s.GetHex("S", "K", -1), c.asHex) << '"' << c.text << '"';
        }
    });
}

TEST_F(SettingsTest, StoredKeyLineIsCutTo119Characters) {
    Fw([&] {
        SettingsFile s;
        std::string value(300, 'v');
        s.SetString("S", "KEY", value.c_str());
        EXPECT_EQ(std::string(s.GetString("S", "KEY")), std::string(119 - 4, 'v'));
    });
}

TEST_F(SettingsTest, KeyIsMatchedByItsBeginning) {
    Fw([&] {
        SettingsFile s;
        s.SetString("S", "VOLUME", "5");
        EXPECT_STREQ(s.GetString("S", "VOL"), "5");
        // The store finds the same line and replaces it.
        s.SetString("S", "VOL", "6");
        EXPECT_STREQ(s.GetString("S", "VOLUME"), "");
        EXPECT_STREQ(s.GetString("S", "VOL"), "6");
    });
}

TEST_F(SettingsTest, LinesAreReadInPiecesOf119AndWrittenBackWithCrLf) {
    const std::string l118(118, 'a'), l119(119, 'b'), l200(200, 'c'), l300(300, 'd');
    struct Case {
        const char* what;
        std::string file;
        std::string written; // before the stored section
    };
    const Case cases[] = {
        {"LF only", "a\nb\n", "a\r\nb\r\n"},
        {"CR LF", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"no final line end", "a\nb", "a\r\nb\r\n"},
        {"blank lines", "\n\r\n\n", "\r\n\r\n\r\n"},
        {"one CR removed, inner CR kept", "a\rb\r\r\n", "a\rb\r\r\n"},
        {"empty file", "", ""},
        {"200 characters", l200 + "\n", l200.substr(0, 119) + "\r\n" + l200.substr(119) + "\r\n"},
        {"300 characters", l300,
         l300.substr(0, 119) + "\r\n" + l300.substr(119, 119) + "\r\n" + l300.substr(238) + "\r\n"},
        // The CR counts towards the 119: the LF is left for a further, empty line.
        {"118 characters and CR LF", l118 + "\r\n", l118 + "\r\n\r\n"},
        {"119 characters and LF", l119 + "\n", l119 + "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        disk_.Write("QARVO.INI", c.file);
        EXPECT_EQ(RoundTrip(), c.written + "[ZZ]\r\nK=1\r\n") << c.what;
    }
}

TEST_F(SettingsTest, SectionsAndKeysFollowTheFileLayout) {
    disk_.Write("QARVO.INI", "; Qarvo settings\n"
                             "[settings]\r\n"
                             "VOLUME=1\r\n"
                             " [SETTINGS]\n"
                             "VOLUME=2\n"
                             "[SETTINGS]\r\n"
                             "ROOT=C:\\MUSIC\r\n"
                             "\n"
                             "UNKNOWN=x\n"
                             "VOLUMEX\n"
                             "VOLUME=60\n"
                             "[SETTINGS]\n"
                             "BRIGHTNESS=10\n"
                             "[RC_KEYS]\n"
                             "PLAY=0X40000C35\n"
                             "STOP=40000c35");
    Fw([&] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        EXPECT_EQ(Out(), "");
        EXPECT_FALSE(s.HasSection("Settings"));
        EXPECT_EQ(s.GetInt("SETTINGS", "VOLUME", 75), 60); // lower case and blank: no header
        EXPECT_STREQ(s.GetString("SETTINGS", "ROOT"), "C:\\MUSIC");
        EXPECT_EQ(s.GetInt("SETTINGS", "BRIGHTNESS", 100), 100); // only the first section
        EXPECT_EQ(s.GetHex("RC_KEYS", "PLAY", 0), 0x40000C35u);
        EXPECT_EQ(s.GetHex("RC_KEYS", "STOP", 0), 0x40000C35u);
        EXPECT_STREQ(s.GetString("RC_KEYS", "VOLUME"), "");

        s.SetInt("SETTINGS", "VOLUME", 70);       // replaced in its place
        s.SetInt("SETTINGS", "BALANCE", -5);      // new: right after the first header
        s.SetInt("SETTINGS", "BRIGHTNESS", 50);   // also into the first section
        s.SetHex("RC_KEYS", "PLAY", 0x40000C35u); // rewritten in the system's own form
        s.SetString("NEW", "A", "1");             // a new section at the end,
        s.SetString("NEW", "B", "2");             // its keys in reverse order
    });
    EXPECT_EQ(Out(), "Write A:\\QARVO.INI\n");
    EXPECT_EQ(disk_.Read("QARVO.INI"), "; Qarvo settings\r\n"
                                       "[settings]\r\n"
                                       "VOLUME=1\r\n"
                                       " [SETTINGS]\r\n"
                                       "VOLUME=2\r\n"
                                       "[SETTINGS]\r\n"
                                       "BRIGHTNESS=50\r\n"
                                       "BALANCE=-5\r\n"
                                       "ROOT=C:\\MUSIC\r\n"
                                       "\r\n"
                                       "UNKNOWN=x\r\n"
                                       "VOLUMEX\r\n"
                                       "VOLUME=70\r\n"
                                       "[SETTINGS]\r\n"
                                       "BRIGHTNESS=10\r\n"
                                       "[RC_KEYS]\r\n"
                                       "PLAY=0x40000c35\r\n"
                                       "STOP=40000c35\r\n"
                                       "[NEW]\r\n"
                                       "B=2\r\n"
                                       "A=1\r\n");
    EXPECT_FALSE(disk_.Exists("QARVO.$$$"));
}

TEST_F(SettingsTest, WrittenOnlyWhenSomethingWasStored) {
    const std::string file = "[SETTINGS]\nVOLUME=60\n";
    disk_.Write("QARVO.INI", file);
    Fw([&] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        EXPECT_EQ(s.GetInt("SETTINGS", "VOLUME", 0), 60);
    });
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(disk_.Read("QARVO.INI"), file);

    // A store of the same value still counts; a second save finds nothing new.
    Fw([&] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        s.SetInt("SETTINGS", "VOLUME", 60);
        s.Save();
    });
    EXPECT_EQ(Out(), "Write A:\\QARVO.INI\n");
    EXPECT_EQ(disk_.Read("QARVO.INI"), "[SETTINGS]\r\nVOLUME=60\r\n");
}

TEST_F(SettingsTest, MissingFileIsCreatedAtShutdown) {
    Fw([&] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        s.SetInt("SETTINGS", "VOLUME", 75);
        s.SetInt("SETTINGS", "BRIGHTNESS", 100);
    });
    EXPECT_EQ(Out(), std::string(kOpenFailed) + "Write A:\\QARVO.INI\n");
    EXPECT_EQ(disk_.Read("QARVO.INI"), "[SETTINGS]\r\nBRIGHTNESS=100\r\nVOLUME=75\r\n");
}

TEST_F(SettingsTest, FailedSaveLeavesThePreviousFileWhole) {
    std::string old = "[SETTINGS]\n";
    for (int i = 0; i < 50; ++i) {
        old += "KEY" + std::to_string(i) + "=" + std::string(20, 'x') + "\n";
    }
    // The text written back: CR LF line ends and one more key line.
    const uint64_t newSize = old.size() + 50 + 1 + 9 + 2;
    struct Case {
        const char* what;
        std::function<void(board::FileSystem&)> fault;
        std::string message;
    };
    const Case cases[] = {
        {"disk full at once", [](board::FileSystem& fs) { fs.SetFreeSpace('A', 0); },
         "\"A:\\QARVO.INI\" could not be written, the previous file is kept.\n"},
        // Buffered: the last bytes only fail when the file is flushed and closed.
        {"disk full one byte short",
         [&](board::FileSystem& fs) { fs.SetFreeSpace('A', newSize - 1); },
         "\"A:\\QARVO.INI\" could not be written, the previous file is kept.\n"},
        // The file that could not be made is named, and the message ends its line.
        {"folder not writable", [](board::FileSystem& fs) { fs.SetWriteProtected("A:\\"); },
         "\"A:\\QARVO.$$$\" konnte nicht ge\xF6"
         "ffnet werden!\n"},
    };
    for (const Case& c : cases) {
        Fresh();
        disk_.Write("QARVO.INI", old);
        c.fault(*Files());
        Fw([&] {
            SettingsFile s;
            s.Load("A:\\QARVO.INI");
            s.SetString("SETTINGS", "NEW", "value");
        });
        EXPECT_EQ(Out(), "Write A:\\QARVO.INI\n" + c.message) << c.what;
        EXPECT_EQ(disk_.Read("QARVO.INI"), old) << c.what;
        EXPECT_FALSE(disk_.Exists("QARVO.$$$")) << c.what;
    }
    // One byte more and it fits.
    Fresh();
    Files()->SetFreeSpace('A', newSize);
    Fw([&] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        s.SetString("SETTINGS", "NEW", "value");
    });
    EXPECT_EQ(Out(), "Write A:\\QARVO.INI\n");
    EXPECT_EQ(disk_.Read("QARVO.INI").size(), newSize);
}

TEST_F(SettingsTest, FileThatCannotBeReadWholeIsNotWrittenBack) {
    const std::string file = "[SETTINGS]\nVOLUME=60\n[RC_KEYS]\nPLAY=0x1234\n";
    const std::string kept = "\"A:\\QARVO.INI\" could not be read completely and is not "
                             "written back.\n";
    struct Case {
        const char* what;
        int64_t readErrorAt; // -1: no read error
        int16_t volume;      // as loaded
    };
    const Case cases[] = {
        {"read error at the start", 0, 75},
        {"read error after the first lines", 25, 60},
    };
    for (const Case& c : cases) {
        Fresh();
        disk_.Write("QARVO.INI", file);
        Files()->InjectReadError("A:\\QARVO.INI", static_cast<uint64_t>(c.readErrorAt));
        Fw([&] {
            SettingsFile s;
            s.Load("A:\\QARVO.INI");
            EXPECT_EQ(s.GetInt("SETTINGS", "VOLUME", 75), c.volume) << c.what;
            EXPECT_EQ(s.GetHex("RC_KEYS", "PLAY", 0), 0u) << c.what;
            s.SetInt("SETTINGS", "VOLUME", 80);
        });
        EXPECT_EQ(Out(), kept) << c.what;
        EXPECT_EQ(disk_.Read("QARVO.INI"), file) << c.what;
    }

    // A folder of that name: there, but no file to open.
    Fresh();
    std::filesystem::remove(disk_ / "QARVO.INI");
    std::filesystem::create_directory(disk_ / "QARVO.INI");
    Fw([&] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        s.SetInt("SETTINGS", "VOLUME", 80);
    });
    EXPECT_EQ(Out(), kOpenFailed + kept);
    EXPECT_TRUE(std::filesystem::is_directory(disk_ / "QARVO.INI"));
}

TEST_F(SettingsTest, GarbageAndLongFilesAreHeldSafely) {
    // Binary garbage: NULs, lone CRs, brackets and equals signs, no line structure.
    std::string garbage;
    uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        garbage += static_cast<char>(x >> 24);
    }
    disk_.Write("QARVO.INI", garbage);
    std::string written = RoundTrip();
    EXPECT_EQ(written.substr(written.size() - 11), "[ZZ]\r\nK=1\r\n");

    // 10,000 lines: every one held, a key at the far end found.
    std::string big = "[BIG]\n";
    std::string expected = "[BIG]\r\nLAST=x\r\n";
    for (int i = 0; i < 10000; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "K%d=%d", i, i);
        big.append(line).append("\n");
        expected.append(line).append("\r\n");
    }
    disk_.Write("QARVO.INI", big);
    Fw([&] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        EXPECT_EQ(s.GetInt("BIG", "K9999", 0), 9999);
        s.SetString("BIG", "LAST", "x");
    });
    EXPECT_EQ(disk_.Read("QARVO.INI"), expected);
}

// A save interrupted between removing QARVO.INI and renaming QARVO.$$$ leaves the settings in
// QARVO.$$$ alone: the next start reads them there, and its save never overwrites that copy.
TEST_F(SettingsTest, SettingsLeftInTheTemporaryFileAreKept) {
    const std::string left = "[SETTINGS]\r\nVOLUME=60\r\n[RC_KEYS]\r\nPLAY=0x1234\r\n";
    const std::string recovered =
        "\"A:\\QARVO.INI\" is missing, the settings are read from \"A:\\QARVO.$$$\".\n";
    struct Case {
        const char* what;
        bool writeProtected;
        std::string out;
        std::string ini; // "" when there is none
    };
    const Case cases[] = {
        {"the save renames it first", false, recovered + "Write A:\\QARVO.INI\n",
         "[SETTINGS]\r\nBRIGHTNESS=50\r\nVOLUME=60\r\n[RC_KEYS]\r\nPLAY=0x1234\r\n"},
        {"it cannot be renamed", true,
         recovered + "Write A:\\QARVO.INI\n\"A:\\QARVO.$$$\" holds the only copy of the settings "
                     "and is not overwritten.\n",
         ""},
    };
    for (const Case& c : cases) {
        Fresh();
        std::filesystem::remove(disk_ / "QARVO.INI");
        disk_.Write("QARVO.$$$", left);
        if (c.writeProtected) {
            Files()->SetWriteProtected("A:\\");
        }
        Fw([&] {
            SettingsFile s;
            s.Load("A:\\QARVO.INI");
            EXPECT_EQ(s.GetInt("SETTINGS", "VOLUME", 75), 60) << c.what;
            EXPECT_EQ(s.GetHex("RC_KEYS", "PLAY", 0), 0x1234u) << c.what;
            s.SetInt("SETTINGS", "BRIGHTNESS", 50);
        });
        EXPECT_EQ(Out(), c.out) << c.what;
        if (c.ini.empty()) {
            EXPECT_FALSE(disk_.Exists("QARVO.INI")) << c.what;
            EXPECT_EQ(disk_.Read("QARVO.$$$"), left) << c.what;
        } else {
            EXPECT_EQ(disk_.Read("QARVO.INI"), c.ini) << c.what;
            EXPECT_FALSE(disk_.Exists("QARVO.$$$")) << c.what;
        }
    }
}

// A path too long to keep opens nothing, and every message names it.
TEST_F(SettingsTest, OverLongPathIsNamedInItsMessages) {
    const std::string folder = "A:\\" + std::string(70, 'F') + "\\";
    const std::string longPath = folder + "QARVO.INI";
    const std::string shown = longPath.substr(0, SettingsFile::PATH_MAX_LENGTH - 3) + "...";
    Fw([&] {
        SettingsFile s;
        s.Load(longPath.c_str());
        s.SetInt("SETTINGS", "VOLUME", 75);
    });
    EXPECT_EQ(Out(), "\"" + longPath + "\" konnte nicht ge\xF6" + "ffnet werden!" + "Write " +
                         shown + "\n\"" + shown + "\" konnte nicht ge\xF6" + "ffnet werden!\n");
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(disk_.Path())));
}

// The lines come from the board's heap. A file larger than it, or a line of a megabyte, does not
// stop the jukebox: it starts, says so, and the file stays as it was.
TEST_F(SettingsTest, FileTooLargeForTheHeapIsKeptAsItIs) {
    std::string manyLines = "[SETTINGS]\nVOLUME=60\n";
    for (int i = 0; i < 1000; ++i) {
        manyLines += "K" + std::to_string(i) + "=1\n";
    }
    const std::string megabyte(1 << 20, 'x');
    const std::string tail = "\n[RC_KEYS]\nPLAY=0x1234\n";
    const std::string kept = "\"A:\\QARVO.INI\" could not be read completely and is not "
                             "written back.\n";
    struct Case {
        const char* what;
        uint32_t ram;
        std::string file;
        std::string out; // of the load
        int16_t volume;
        uint32_t play;
    };
    const Case cases[] = {
        {"1000 lines in 16 KiB", 16 * 1024, manyLines,
         "\"A:\\QARVO.INI\" does not fit into memory: the settings are not read, the file is "
         "kept as it is.\n",
         75, 0},
        {"a line of 1 MiB", 512 * 1024, "[SETTINGS]\nVOLUME=60\nJUNK=" + megabyte + tail,
         "\"A:\\QARVO.INI\": line 3 is longer than 3808 characters: the rest of it is not read, "
         "the file is kept as it is.\n",
         60, 0x1234},
        {"a ROOT of 1 MiB", 512 * 1024, "[SETTINGS]\nROOT=C:\\" + megabyte + "\nVOLUME=60" + tail,
         "\"A:\\QARVO.INI\": line 2 is longer than 3808 characters: the rest of it is not read, "
         "the file is kept as it is.\n",
         60, 0x1234},
    };
    for (const Case& c : cases) {
        board::BoardConfig config;
        config.drives['A'] = disk_.Path();
        config.ramBytes = c.ram;
        Build(config);
        disk_.Write("QARVO.INI", c.file);
        EXPECT_EQ(Fw([&] {
                      SettingsFile s;
                      s.Load("A:\\QARVO.INI");
                      EXPECT_EQ(Out(), c.out) << c.what;
                      EXPECT_EQ(s.GetInt("SETTINGS", "VOLUME", 75), c.volume) << c.what;
                      EXPECT_EQ(s.GetHex("RC_KEYS", "PLAY", 0), c.play) << c.what;
                      // The heap is free for the rest of the start-up and its stores.
                      s.SetInt("SETTINGS", "VOLUME", 80);
                      EXPECT_EQ(s.GetInt("SETTINGS", "VOLUME", 75), 80) << c.what;
                  }),
                  board::StopReason::kReturned)
            << c.what;
        EXPECT_EQ(Out(), c.out + kept) << c.what;
        EXPECT_EQ(B().Con().Text(board::Console::kErr), "") << c.what;
        EXPECT_TRUE(disk_.Read("QARVO.INI") == c.file) << c.what;
    }
}

// A store that finds no room leaves the value as it was, says so, and the program goes on.
TEST_F(SettingsTest, StoreWithoutRoomKeepsTheOldValue) {
    board::BoardConfig config;
    config.drives['A'] = disk_.Path();
    config.ramBytes = 4 * 1024;
    Build(config);
    disk_.Write("QARVO.INI", "[SETTINGS]\nVOLUME=60\n");
    Fw([&] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        int stored = 0;
        for (; stored < 1000; ++stored) {
            s.SetInt("FILL", ("K" + std::to_string(stored)).c_str(), 1);
            if (Out().find("out of memory") != std::string::npos) {
                break;
            }
        }
        ASSERT_LT(stored, 1000);
        EXPECT_EQ(Out(), "out of memory: K" + std::to_string(stored) + " of [FILL] not stored\n");
        EXPECT_STREQ(s.GetString("FILL", ("K" + std::to_string(stored)).c_str()), "");
        EXPECT_EQ(s.GetInt("SETTINGS", "VOLUME", 75), 60);
    });
}

// Bytes the settings do not understand, NULs among them, go back as they came.
TEST_F(SettingsTest, UnknownLinesAreKeptByteForByte) {
    const std::string file =
        std::string("[SETTINGS]\r\nVOLUME=60\r\nA\0B\0\r\n\0\r\n[X\0]\r\n", 38);
    disk_.Write("QARVO.INI", file);
    Fw([] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        EXPECT_EQ(s.GetInt("SETTINGS", "VOLUME", 75), 60);
        s.SetInt("SETTINGS", "VOLUME", 61);
    });
    EXPECT_EQ(disk_.Read("QARVO.INI"),
              std::string("[SETTINGS]\r\nVOLUME=61\r\nA\0B\0\r\n\0\r\n[X\0]\r\n", 38));
}

// Folders in the way of a save: the message names the file that could not be made and ends its
// line, and what can be written is written.
TEST_F(SettingsTest, FoldersInTheWayOfASaveAreNamedAndNothingIsLost) {
    struct Case {
        const char* what;
        bool ini;           // an old QARVO.INI is there
        const char* folder; // the name taken by a folder
        std::string out;    // after "Write A:\QARVO.INI\n"
        std::string after;  // QARVO.INI afterwards
    };
    const std::string old = "[SETTINGS]\r\nVOLUME=10\r\n";
    const Case cases[] = {
        {"the temporary file cannot be made", true, "QARVO.$$$",
         "\"A:\\QARVO.$$$\" konnte nicht ge\xF6"
         "ffnet werden!\n",
         old},
        {"no old file, and the temporary name a folder", false, "QARVO.$$$", "",
         "[SETTINGS]\r\nVOLUME=20\r\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(disk_ / "QARVO.INI");
        std::filesystem::remove_all(disk_ / "QARVO.$$$");
        if (c.ini) {
            disk_.Write("QARVO.INI", old);
        }
        std::filesystem::create_directory(disk_ / c.folder);
        Fresh();
        Fw([] {
            SettingsFile s;
            s.Load("A:\\QARVO.INI");
            s.SetInt("SETTINGS", "VOLUME", 20);
        });
        const std::string out = Out();
        EXPECT_EQ(out.substr(out.find("Write A:\\QARVO.INI\n") + 19), c.out) << c.what;
        EXPECT_EQ(disk_.Read("QARVO.INI"), c.after) << c.what;
        EXPECT_TRUE(std::filesystem::is_directory(disk_ / c.folder)) << c.what;
    }
}
