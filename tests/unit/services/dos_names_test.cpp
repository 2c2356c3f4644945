// The DOS name rules on their own: wildcards, paths taken apart, name checks, case.
#include "board/services/DosNames.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using namespace board::dos;

TEST(DosNames, Wildcards) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true}, // "*.*" also matches a name without a dot
        {"*.MP3", "song.mp3", true},
        {"*.MP3", "SONG.MP3X", false},
        {"S?NG.*", "SONG.MP3", true},
        {"S?NG.*", "SNG.MP3", false}, // '?' is exactly one character
        {"*A*B", "XAYAB", true},      // back-track to the later A
        {"*A*B", "XAYABC", false},
        {"**", "", true},
        {"?", "", false},
        {"\xF6*", "\xD6X", false}, // only ASCII letters change case
        {"\xF6*", "\xF6X", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PatternMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
    }
}

TEST(DosNames, CaseIgnoresTheHostLocale) {
    // A Latin-1 locale would turn 0xF6 into 0xD6 in toupper(); the chip has no locale.
    std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1");
    EXPECT_EQ(Upper("k\xF6nig.ini"), "K\xF6NIG.INI");
    EXPECT_FALSE(SameIgnoringCase("\xF6", "\xD6"));
    EXPECT_TRUE(SameIgnoringCase("Chip.Ini", "CHIP.INI"));
    std::setlocale(LC_CTYPE, "C");
}

// Host names as the firmware sees them: UTF-8 turned into Latin-1 where it has the character,
// the stand-in where it has not; a name that is no UTF-8 at all as its own bytes.
TEST(DosNames, HostNamesShowInLatin1) {
    struct Case {
        const char* host;
        const char* shown;
    } cases[] = {
        {"Readme.txt", "Readme.txt"},
        {"Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F"
         "e",
         "Sch\xF6ne Gr\xFC\xDF"
         "e"},
        {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},                    // the ends of Latin-1
        {"\xE6\x9D\xB1\xE4\xBA\xAC.mp3", "__.mp3"},          // none in Latin-1
        {"na\xC3\xAFve \xE2\x80\x93 mix", "na\xEFve _ mix"}, // an en dash
        {"\xF0\x9F\x8E\xB5", "_"},                           // four bytes, one stand-in
        {"Sch\xF6ne", "Sch\xF6ne"},                          // Latin-1 on the host
        {"\xC3\xB6 \xF6", "\xC3\xB6 \xF6"},                  // UTF-8 and a stray byte
        {"\xC0\xAF", "\xC0\xAF"},                            // an overlong '/'
        {"\xED\xA0\x80", "\xED\xA0\x80"},                    // a surrogate
        {"ab\xC3", "ab\xC3"},                                // cut short
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},            // past U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownName(c.host), c.shown) << c.host;
    }
}

// Names that would show alike in one folder get short names, numbered in host name order and
// never the name another shows as; a name longer than a path holds (76 characters after "C:\")
// always does.
TEST(DosNames, UniqueNamesAsFatGivesShortNames) {
    struct Case {
        const char* what;
        std::vector<std::string> host, shown;
    };
    std::string wide; // 79 characters as shown, 158 bytes
    for (int i = 0; i < 79; ++i) {
        wide += "\xC3\xB6";
    }
    const Case cases[] = {
        {"Latin-1 names as they show", {"a.mp3", "Sch\xC3\xB6n.mp3"}, {"A.MP3", "SCH\xF6N.MP3"}},
        {"one name Latin-1 lacks: as it shows", {"\xE6\x9D\xB1.mp3"}, {"_.MP3"}},
        {"three alike, in host name order",
         {"\xE6\x9D\xB1\xE4\xBA\xAC.mp3", "\xE5\xA4\xA7\xE9\x98\xAA.mp3",
          "\xE4\xBA\xAC\xE9\x83\xBD.mp3"},
         {"__~3.MP3", "__~2.MP3", "__~1.MP3"}},
        {"case", {"Song.mp3", "SONG.MP3", "x"}, {"SONG~2.MP3", "SONG~1.MP3", "X"}},
        {"a number another name holds is passed",
         {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE5\xA4\xA7\xE9\x98\xAA", "__~1"},
         {"__~3", "__~2", "__~1"}},
        {"76 characters shown fit a path", {wide.substr(0, 152)}, {std::string(76, '\xF6')}},
        {"77 do not", {wide + "x.m3u8"}, {std::string(69, '\xF6') + "~1.M3U8"}},
        {"a long extension is none",
         {std::string(90, 'n') + ".longextension"},
         {std::string(74, 'N') + "~1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UniqueNames(c.host), c.shown) << c.what;
    }
}

TEST(DosNames, PathsTakenApart) {
    std::optional<DosPath> p = ParsePath("c:\\Music\\.\\..\\Rock/");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->drive, 2);
    EXPECT_TRUE(p->absolute);
    EXPECT_TRUE(p->trailingSeparator);
    EXPECT_EQ(p->parts, (std::vector<std::string>{"Music", "..", "Rock"}));
    EXPECT_EQ(Walk({"A", "B"}, {"..", "..", "..", "C"}), (std::vector<std::string>{"C"}));

    p = ParsePath("x.txt");
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->drive);
    EXPECT_FALSE(p->absolute);

    for (std::string bad :
         {std::string(), std::string("C:"), std::string("1:\\X"), std::string(kMaxPath + 1, 'x')}) {
        EXPECT_FALSE(ParsePath(bad)) << bad;
    }
    EXPECT_TRUE(ParsePath(std::string(kMaxPath, 'x')));
    EXPECT_EQ(NormalPath("c:/music/"), "C:\\MUSIC");
    EXPECT_EQ(NormalPath("c:"), "C:\\");
    EXPECT_EQ(DriveIndex('z'), 25);
    EXPECT_FALSE(DriveIndex('@'));
}

TEST(DosNames, NameChecks) {
    EXPECT_TRUE(Representable("song.mp3"));
    EXPECT_TRUE(ValidNewName("QARVO.$$$"));
    for (const char* name : {"", "a:b", "a*", "a?", "a\\b"}) {
        EXPECT_FALSE(Representable(name)) << name;
    }
    EXPECT_TRUE(Representable(std::string(kMaxPath + 1, 'x'))); // by its short name
    for (const char* name : {"", ".", "..", "a\"b", "a<b", "a|b", "a\tb", "a:b"}) {
        EXPECT_FALSE(ValidNewName(name)) << name;
    }
}
