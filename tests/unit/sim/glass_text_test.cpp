// The glass read back as text from its pixels, as a person reads it: every golden picture the
// tests have (lists, the player, pop-ups, the learning dialog, a scrolled title), and the
// reading laid out in a terminal's cells.
#include "sim/frontend/core/GlassText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string Golden(const std::string& name) {
    std::ifstream in(std::string(QARVO_SOURCE_DIR) + "/tests/fixtures/lcd/" + name + ".txt");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

sim::GlassReading Read(const std::string& name) {
    return sim::ReadGlassPixels(sim::PixelsOfText(Golden(name)));
}

} // namespace

TEST(GlassText, EveryGoldenScreenReadsAsItsText) {
    struct Case {
        const char* golden;
        std::vector<std::string> lines; // "*" first: the line is selected (inverted)
    };
    const Case cases[] = {
        {"browser_root_top",
         {"*<DIR> AMBIENT", "<DIR> CHORDS", "<List> Party Mix", "<List> RADIO.M3U"}},
        {"browser_root",
         {"<List> RADIO.M3U", "*1   Bright", "2   Evening (22 kHz mono)",
          "3   Morning Chords in C Major,"}},
        {"browser_playlist",
         {"<DIR> ..", "*1   Bright", "2   D Major, a Little Faster Tha", "3   Stars"}},
        {"player_start",
         {"Strings Ensemble", "D Major, a Little Faster Than", "[2]          0:02/0:06"}},
        {"player_artist", {"The Artist", "Short title", "3]          0:05/3:45       Rep. A"}},
        {"player_single",
         {"Strings Ensemble", "D Major, a Little Faster Than",
          "*[2]          0:04/0:06      Single"}},
        // The title scrolled: its first letter is partly off the glass.
        {"player_scrolled",
         {"The Demo Band", "AMMOTH WOMBAT WARMTH MEMOR", "[1]            :03/0:08"}},
        {"volume_75", {"Volume: 75%"}},
        {"balance_50", {"Balance   50%"}},
        {"dimmer_55", {"Dimmer: 55%"}},
        {"bass_boost_on", {"Bass Boost = ON"}},
        {"message_pause", {"Pause"}},
        {"message_mute", {"Mute"}},
        {"jump_to_42", {"*Jump to:", "42"}},
        {"popup", {}},
        {"window_paused", {"The Demo Band", "Bright", "Pause"}},
        {"learn_step1", {"Learn RC-Keys", "Press on remote control:", "[ > ] (Play)"}},
        {"learn_step8",
         {"Learn RC-Keys", "Press on remote control:", "[0]", "Skip this button=[NEXT]"}},
        // Latin-1 letters of the font, and text inverted on a bar.
        {"xor_text_on_bar",
         {"*Qarvo 1.09: \xD6sterreich, f\xFCr sch\xF6", "<DIR> Musik  [Gr\xFC\xDF"
                                                        "e] 100%"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> read;
        for (const sim::GlassLine& l : Read(c.golden).lines) {
            read.push_back((l.inverted ? "*" : "") + l.text);
        }
        EXPECT_EQ(read, c.lines) << c.golden;
    }
}

// In cells: each line of text at its place, the selected row inverted across its bar, a pop-up
// box drawn with block characters around its text.
TEST(GlassText, LaidOutInCells) {
    const sim::GlassTextGrid list = sim::LayGlassText(Read("browser_root"), 61, 8, true);
    const std::vector<std::string> lines = sim::GlassTextLines(list);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1].rfind("<List> RADIO.M3U ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[3].rfind("1   Bright ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[2], std::string(61, ' ')) << "the bar's ink is the selected row's";
    for (const sim::GlassTextCell& cell : list[3]) {
        EXPECT_TRUE(cell.inverted) << "the selected row inverted across the glass";
    }
    EXPECT_FALSE(list[5][0].inverted);

    const std::vector<std::string> box =
        sim::GlassTextLines(sim::LayGlassText(Read("volume_75"), 61, 8, true));
    EXPECT_NE(box[5].find("\u258CVolume: 75%"), std::string::npos) << box[5];
    EXPECT_NE(box[1].find("\u259B\u2580\u2580\u2580"), std::string::npos) << box[1];
    // Without UTF-8 the blocks are '#'; a narrow terminal gets fewer cells, the text whole.
    const std::vector<std::string> ascii =
        sim::GlassTextLines(sim::LayGlassText(Read("volume_75"), 40, 8, false));
    EXPECT_EQ(ascii[5].size(), 40u);
    EXPECT_NE(ascii[5].find("#Volume: 75%"), std::string::npos) << ascii[5];
}
