// tools/make_demo_disk.sh, run as a user would: from any folder, again over an old disk.
#include "support/ProgramFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the script in `folder` to lay the disk `out` with the font file `font`; its exit status.
int MakeDemoDisk(const TempFolder& folder, const std::string& out, const std::string& font) {
    std::string command = "cd '" + folder.Path() + "' && FONT='" + font +
                          "' '" QARVO_SOURCE_DIR "/tools/make_demo_disk.sh' '" + out +
                          "' >out 2>err";
    int w = std::system(command.c_str());
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
}

} // namespace

TEST(DemoDisk, LaysAFreshProgramFolderFromAnyFolder) {
    TempFolder work;
    // An old disk: a demo run changed the brightness and left a half-done save behind.
    ASSERT_EQ(MakeDemoDisk(work, "disk", kBuiltFont.string()), 0) << work.Read("err");
    work.Write("disk/A/QARVO.INI", "[SETTINGS]\r\nBRIGHTNESS=35\r\n");
    work.Write("disk/A/QARVO.$$$", "[SETTINGS]\r\nBRIGHTNESS=40\r\n");

    ASSERT_EQ(MakeDemoDisk(work, "disk", kBuiltFont.string()), 0) << work.Read("err");
    EXPECT_EQ(work.Read("disk/A/CHIP.INI"), kSuitableChipIni);
    std::string settings = work.Read("disk/A/QARVO.INI");
    EXPECT_NE(settings.find("BRIGHTNESS=100\r\n"), std::string::npos) << settings;
    EXPECT_FALSE(work.Exists("disk/A/QARVO.$$$"));
    EXPECT_EQ(work.Read("disk/A/fntd170.fnt"), work.Read(kBuiltFont.string()));
    EXPECT_TRUE(work.Exists("disk/C"));
}

TEST(DemoDisk, AMissingFontIsAnError) {
    TempFolder work;
    EXPECT_NE(MakeDemoDisk(work, "disk", "/nonexistent/fntd170.fnt"), 0);
    EXPECT_NE(work.Read("err").find("/nonexistent/fntd170.fnt"), std::string::npos);
    EXPECT_FALSE(work.Exists("disk/A/CHIP.INI"));
}

// The tool answers --help, refuses an option it does not know before laying anything, and at
// the end says where the disk is and how to start the jukebox on it.
TEST(DemoDisk, AnswersHelpAndSaysWhereTheDiskIs) {
    TempFolder work;
    ASSERT_EQ(MakeDemoDisk(work, "--help", kBuiltFont.string()), 0) << work.Read("err");
    EXPECT_NE(work.Read("out").find("Usage: make_demo_disk.sh [DIR]\n"), std::string::npos)
        << work.Read("out");
    EXPECT_EQ(MakeDemoDisk(work, "--bogus", kBuiltFont.string()), 2);
    EXPECT_NE(work.Read("err").find("unknown option '--bogus'"), std::string::npos)
        << work.Read("err");
    EXPECT_FALSE(work.Exists("--bogus"));

    ASSERT_EQ(MakeDemoDisk(work, "disk", kBuiltFont.string()), 0) << work.Read("err");
    const std::string disk = std::filesystem::canonical(work.Path() + "/disk").string();
    EXPECT_NE(work.Read("out").find("the demo disk is in " + disk + " "), std::string::npos)
        << work.Read("out");
    EXPECT_NE(work.Read("out").find("--drive A=" + disk + "/A --drive C=" + disk + "/C\n"),
              std::string::npos)
        << work.Read("out");
}
