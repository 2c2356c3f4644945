// The now-playing screen: its layout as golden pictures, the scrolling title, the time text.
#include "AppScreenTest.h"

#include "src/app/playerscreen.h"

#include <cstring>
#include <string>

namespace {

class PlayerScreenTest : public AppScreenTest {
protected:
    static ID3_TITLES Tag(const char* title, const char* artist) {
        ID3_TITLES tag{};
        std::strncpy(tag.title, title, sizeof tag.title - 1);
        std::strncpy(tag.artist, artist, sizeof tag.artist - 1);
        return tag;
    }
    static MPEG_INFO Info(int32_t bitrate) {
        MPEG_INFO info{};
        info.bitrate = bitrate;
        return info;
    }
    // The top band's first seven rows: where a title without artist stands.
    static std::string TopRows() {
        std::string out = FbText();
        return out.substr(0, 7 * (LCD_WIDTH + 1));
    }
    PlayerScreen player_;
};

TEST_F(PlayerScreenTest, LayoutWithArtistTimeIndexAndRepeat) {
    Fw([&] {
        player_.Prepare(Tag("Short title", "The Artist"), true, "C:\\MUSIC\\X.MP3");
        player_.Draw(90000, 3600000, Info(128000), 3, 2, false);
        LCD_Update();
    });
    // Time 0:05/3:45 centred on the bottom line (y 24), [3] at x 4, "Rep. A" right-aligned, the
    // bar's frame from (0, 22) to (121, 31), its filling from (1, 23) to y 30, the title at y 7.
    EXPECT_EQ(GoldenLcd(B(), "player_artist"), "");
    EXPECT_TRUE(Pixel(0, 22) && Pixel(121, 31) && Pixel(1, 23) && Pixel(1, 30));
}

TEST_F(PlayerScreenTest, PausedWithoutHeaderOrTag) {
    Fw([&] {
        player_.Prepare(Tag("", ""), false, "TRACK01.MP3");
        player_.Draw(0, 3600000, Info(0), 0, 3, true);
        LCD_Update();
    });
    // The file name on the top line, no time before the decoder reports a header, a two-pixel
    // bar at position 0, "Single", and the "Pause" box.
    EXPECT_EQ(GoldenLcd(B(), "player_paused"), "");
}

TEST_F(PlayerScreenTest, TitleScrollsBetweenOneAndItsRightEndInsideTheGlass) {
    // Titles exactly as wide as the glass and one wider: the first stays at x 0.
    const char* titles[] = {"A FILE NAME THAT IS RATHER LONG FOR THIS SMALL GLASS.MP3", "HI.MP3"};
    for (const char* title : titles) {
        int16_t width = 0;
        Fw([&] {
            width = screen->TextWidth(title);
            player_.Prepare(Tag("", ""), false, title);
        });
        // Which x the title stands at in each pass, found against single drawings.
        std::vector<std::string> at;
        const int lo = -width - 2, hi = 3;
        Fw([&] {
            for (int x = lo; x <= hi; ++x) {
                GFX_Clear();
                GFX_OutTextXY(static_cast<int16_t>(x), 0, title);
                at.push_back(TopRows());
            }
        });
        int minX = 1000, maxX = -1000;
        for (int pass = 0; pass < 4 * (width + 4); ++pass) {
            Fw([&] { player_.Draw(0, 0, Info(0), 0, 0, false); });
            std::string top = TopRows();
            int x = lo;
            while (x <= hi && at[static_cast<size_t>(x - lo)] != top) {
                ++x;
            }
            ASSERT_LE(x, hi) << title << " pass " << pass;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
        if (width <= Screen::Width()) {
            EXPECT_EQ(minX, 0) << title;
            EXPECT_EQ(maxX, 0) << title;
        } else {
            EXPECT_EQ(maxX, 1) << title;
            EXPECT_EQ(minX, Screen::Width() - width - 1) << title;
        }
    }
}

TEST_F(PlayerScreenTest, ProgressOfALongFileDoesNotOverflow) {
    // 40 MB: pos x 118 is beyond 32 bits; the bar still ends at x 120, inside the frame.
    Fw([&] {
        player_.Prepare(Tag("t", ""), true, "X.MP3");
        player_.Draw(40000000, 40000000, Info(320000), 0, 0, false);
    });
    // (A 32-bit product would wrap and end the bar near x 12.)
    EXPECT_TRUE(Pixel(60, 30));
    EXPECT_TRUE(Pixel(120, 30));
}

// A file beyond 2 GiB (FAT32 holds up to 4 GiB - 1): times and bar as for any other. A quarter of
// the file at a quarter of the bit rate is the same length of sound, and shows the same.
TEST_F(PlayerScreenTest, FilesBeyondTwoGibShowTheirTimesAndBar) {
    const int64_t big = 3LL << 30;
    std::string quarter, whole;
    Fw([&] {
        player_.Prepare(Tag("t", ""), true, "X.MP3");
        player_.Draw(big / 4 / 3, big / 4, Info(32000), 0, 0, false);
        quarter = FbText();
        player_.Prepare(Tag("t", ""), true, "X.MP3");
        player_.Draw(big / 3, big, Info(128000), 0, 0, false);
        whole = FbText();
    });
    EXPECT_EQ(whole, quarter);
    EXPECT_TRUE(Pixel(30, 30)); // a third of the bar filled
    EXPECT_FALSE(Pixel(100, 30));
}

} // namespace
