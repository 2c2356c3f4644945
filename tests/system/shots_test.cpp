// LCD pictures from the qarvo program itself: a script's shots written into --shots.
#include "sim/frontend/core/Pictures.h"
#include "support/ProgramFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>

TEST(Shots, ScriptShotsOfTheBrowserLandInTheShotsFolder) {
    TempFolder work;
    LayProgramFolder(work / "A");
    work.Write("A/QARVO.INI", std::string("[SETTINGS]\nROOT=C:\\\n") + kLearntRemote);
    std::filesystem::create_directories(work / "C");
    std::filesystem::copy_file(QARVO_SOURCE_DIR "/tests/fixtures/mp3/tag_id3v2_v10.mp3",
                               work / "C" / "T.MP3");
    work.Write("s.script", "shot boot\nwait 1\nshot start\nwait 100\nshot late\n");
    const std::string shots = (work / "new" / "shots").string(); // made by qarvo
    std::string command =
        "'" QARVO_BINARY_DIR "/qarvo' --headless --drive 'A=" + (work / "A").string() +
        "' --drive 'C=" + (work / "C").string() + "' --script '" + (work / "s.script").string() +
        "' --shots '" + shots + "' --until 2 >/dev/null 2>'" + (work / "err").string() + "'";
    int w = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(w));
    EXPECT_EQ(WEXITSTATUS(w), 124);
    EXPECT_NE(work.Read("err").find("shot late (line 5) not taken"), std::string::npos)
        << work.Read("err");
    EXPECT_FALSE(std::filesystem::exists(shots + "/late.png"));

    // At power-on the glass is blank; a second later the browser lists the one track, selected:
    // an inverse bar across the top rows.
    std::string boot = work.Read("new/shots/boot.txt");
    std::string start = work.Read("new/shots/start.txt");
    ASSERT_EQ(boot.size(), 32u * 123u);
    ASSERT_EQ(start.size(), 32u * 123u);
    EXPECT_EQ(boot.find('#'), std::string::npos);
    std::istringstream lines(start);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, std::string(122, '#'));
    EXPECT_NE(start.find('.'), std::string::npos);

    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&png, (shots + "/start.png").c_str()), 0)
        << png.message;
    EXPECT_EQ(static_cast<int>(png.width), sim::PngWidth(sim::kDefaultZoom));
    EXPECT_EQ(static_cast<int>(png.height), sim::PngHeight(sim::kDefaultZoom));
    png_image_free(&png);
}
