// The diagnostic helpers: the program's folder, the text progress bar and the hexadecimal dump.
#include "support/BoardTest.h"
#include "support/TempFolder.h"

#include "src/lib/helper/misc.h"
#include "src/platform/cpu.h"
#include "src/platform/dos.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

// Runs the diagnostic helpers as firmware on the test board and compares their text character by
// character. Calls go through Fw. ProgramFolder fills a buffer of the caller's and ProgressBar
// returns its text, while HexDump prints, so its tests read the console back through Out. The
// folder test first builds a board whose drives A: and D: are temporary folders, because its
// results depend on the current drive and on each drive's current folder.
class MiscTest : public BoardTest {
protected:
    std::string Out() { return B().Con().Text(board::Console::kOut); }
};

TEST_F(MiscTest, ProgramFolder) {
    TempFolder disk;
    // Only the folders the cases change into need to exist; the program paths, such as A:\MP3\BIN,
    // are never created.
    std::filesystem::create_directories(disk / "A/MP3");
    std::filesystem::create_directories(disk / "D/MP3");
    board::BoardConfig config;
    config.drives['A'] = (disk / "A").string();
    config.drives['D'] = (disk / "D").string();
    Build(config);

    // The result adds "A:\" in front and a backslash behind: 3 + 75 + 1 = 79 characters, and 80
    // with 76 letters.
    const std::string folder75(75, 'F');
    const std::string folder76(76, 'F');
    struct Case {
        std::string program;
        int drive;       // current drive, 0 = A:
        const char* onA; // current folders of A: and D:
        const char* onD;
        std::string expected;
    };
    const Case cases[] = {
        {"A:\\PLAYER.EXE", 0, "", "", "A:\\"},
        {"A:\\MP3\\BIN\\PLAYER.EXE", 3, "", "MP3", "A:\\MP3\\BIN\\"},
        {"PLAYER.EXE", 0, "", "", "A:\\"},
        {"PLAYER.EXE", 3, "", "MP3", "D:\\MP3\\"},
        {"BIN\\PLAYER.EXE", 3, "", "MP3", "D:\\MP3\\BIN\\"},
        {"A:PLAYER.EXE", 3, "MP3", "", "A:\\MP3\\"}, // that drive's own current folder
        {"\\MP3\\PLAYER.EXE", 3, "", "", "D:\\MP3\\"},
        // 79 characters fit; one more gives the drive's root, never a cut-off folder.
        {"A:\\" + folder75 + "\\P.EXE", 0, "", "", "A:\\" + folder75 + "\\"},
        {"A:\\" + folder76 + "\\P.EXE", 0, "", "", "A:\\"},
        {"A:\\" + std::string(200, 'G') + "\\P.EXE", 0, "", "", "A:\\"},
        {"D:" + std::string(73, 'R') + "\\P.EXE", 0, "", "MP3", "D:\\"},
    };
    for (const Case& c : cases) {
        // The eight spare bytes keep their '#' unless the helper writes beyond its size.
        char folder[MISC_FOLDER_SIZE + 8];
        std::memset(folder, '#', sizeof folder);
        Fw([&] {
            // Both folders are set for every case, as they would otherwise carry over from the one
            // before; an empty name selects the root. Changing a folder does not switch drives,
            // hence DOS_SetDrive afterwards.
            ASSERT_EQ(DOS_ChDir((std::string("A:\\") + c.onA).c_str()), 0);
            ASSERT_EQ(DOS_ChDir((std::string("D:\\") + c.onD).c_str()), 0);
            DOS_SetDrive(c.drive);
            ProgramFolder(c.program.c_str(), folder);
        });
        EXPECT_EQ(std::string(folder), c.expected) << c.program;
        for (size_t i = MISC_FOLDER_SIZE; i < sizeof folder; ++i) {
            EXPECT_EQ(folder[i], '#') << "written past the buffer for " << c.program;
        }
    }
}

TEST_F(MiscTest, ProgressBar) {
    struct Case {
        float value, minimum, maximum;
        const char* text; // without the wheel
    };
    // Marks are cut down and the percentage is rounded: 0.999 gives 9.99, so nine marks, but 100%.
    // On the falling range, (75 - 100) / (0 - 100) is 25%.
    const Case cases[] = {
        {45, 0, 100, "====------ 45% "},
        {45, 0, 100, "====------ 45% "},
        {-5, 0, 100, "----------  0% "},
        {150, 0, 100, "========== 100% "},
        {1, 0, 3, "===------- 33% "},
        {0.999f, 0, 1, "=========- 100% "}, // rounded, but not ten marks
        {75, 100, 0, "==-------- 25% "},    // a falling range
        {5, 5, 5, "========== 100% "},      // an empty range, reached
        {4, 5, 5, "----------  0% "},       // an empty range, not reached
        {NAN, 0, 100, "----------  0% "},
    };
    const char wheel[] = "|/-\\";
    // The wheel's position before the first call is not assumed; that call sets the base, and -1
    // means not yet known.
    int start = -1;
    int i = 0;
    for (const Case& c : cases) {
        std::string text;
        Fw([&] { text = ProgressBar(c.value, c.minimum, c.maximum); });
        ASSERT_EQ(text.substr(0, text.size() - 1), c.text) << c.value;
        // The wheel turns by one on every call, whatever the call started with.
        int at = static_cast<int>(std::strchr(wheel, text.back()) - wheel);
        if (start < 0) {
            start = at;
        }
        EXPECT_EQ(at, (start + i) % 4) << "call " << i;
        ++i;
    }
}

TEST_F(MiscTest, HexDumpRows) {
    // Twenty bytes give one full row and one of four, with values on both sides of the printable
    // range 0x20 to 0x7E.
    const uint8_t bytes[20] = {'Q',  'a',  'r', 'v', 'o', 0x00, 0x1F, 0x20, 0x7E, 0x7F,
                               0x80, 0xFF, '0', '1', '2', '3',  'x',  'y',  'z',  0x0A};
    FARPTR block = 0;
    Fw([&] {
        block = CPU_FarAlloc(sizeof bytes);
        std::memcpy(CPU_FarBytes(block, sizeof bytes), bytes, sizeof bytes);
        HexDump(block, sizeof bytes);
        HexDump(block, 0);
    });
    char where[16];
    std::snprintf(where, sizeof where, "%04X:0000", FP_Seg(block));
    const std::string heading =
        "       0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F    0123456789ABCDEF\n";
    // A short row is padded so its text column stays aligned, and a length of zero still prints
    // the title and heading.
    EXPECT_EQ(Out(), "\ndumping 20 bytes from " + std::string(where) + "\n" + heading +
                         "0000:  51-61 72-76 6F-00 1F-20 7E-7F 80-FF 30-31 32-33   "
                         "Qarvo.. ~...0123\n"
                         "0010:  78-79 7A-0A   -     -     -     -     -     -     "
                         "xyz.            \n"
                         "\ndumping 0 bytes from " +
                         where + "\n" + heading);
}

TEST_F(MiscTest, HexDumpCrossesA64KBoundary) {
    Fw([&] {
        FARPTR block = CPU_FarAlloc(0x10010);
        uint8_t* bytes = CPU_FarBytes(block, 0x10010);
        // Were the offset to wrap from 0xFFFF to 0 in the same segment, the last eight bytes would
        // show this EE instead of 08 to 0F.
        std::memset(bytes, 0xEE, 0x10010);
        for (int i = 0; i < 16; ++i) {
            bytes[0xFFF8 + i] = static_cast<uint8_t>(i);
        }
        HexDump(FP_Make(FP_Seg(block), 0xFFF8), 16);
    });
    // The row label counts from the start of the dump, so it is 0000 although the pointer's offset
    // is 0xFFF8.
    EXPECT_NE(Out().find("0000:  00-01 02-03 04-05 06-07 08-09 0A-0B 0C-0D 0E-0F   "
                         "................\n"),
              std::string::npos)
        << Out();
}
