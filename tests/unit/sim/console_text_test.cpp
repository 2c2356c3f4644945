// The firmware's Latin-1 console text in the user's character set, with the controls that could
// steer the user's terminal made visible; the --console file keeps every byte.
#include "sim/run/ConsoleText.h"
#include "sim/run/Runner.h"
#include "support/TempFolder.h"

#include "src/app/entrylist.h"

#include <gtest/gtest.h>

#include <string>

TEST(ConsoleText, Latin1InTheTargetSet) {
    const std::string text = "ge\xF6"
                             "ffnet \xA4\n";
    struct Case {
        const char* codeset;
        std::string shown;
    };
    const Case cases[] = {
        {"UTF-8", "ge\xC3\xB6"
                  "ffnet \xC2\xA4\n"},
        {"ISO-8859-1", text},
        {"ANSI_X3.4-1968", "ge?ffnet ?\n"},
        {"NO-SUCH-SET", "ge?ffnet ?\n"}, // ASCII survives, the rest is marked
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::Latin1Converter(c.codeset).Convert(text), c.shown) << c.codeset;
    }
}

TEST(ConsoleText, TextLongerThanOneConversionStep) {
    const std::string many(1000, '\xF6');
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        expected += "\xC3\xB6";
    }
    EXPECT_EQ(sim::Latin1Converter("UTF-8").Convert(many), expected);
}

TEST(ConsoleText, ControlsBecomeVisibleEscapes) {
    struct Case {
        std::string latin1, shown;
    };
    const Case cases[] = {
        {"line\tand tab\n", "line\tand tab\n"},
        {"\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"over\rwritten\b", "over\\x0Dwritten\\x08"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"\x7F\x80\x9B"
         "31m\x9F",
         "\\x7F\\x80\\x9B31m\\x9F"},                // DEL and the C1 controls (CSI)
        {"\xA0\xF6\xFF\\x1B", "\xA0\xF6\xFF\\x1B"}, // Latin-1 letters stay
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::VisibleControls(c.latin1), c.shown) << c.shown;
    }
    // Every byte, shown on a UTF-8 terminal: no control left, none of U+0080 to U+009F either.
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string utf8 = sim::Latin1Converter("UTF-8").Convert(sim::VisibleControls(all));
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\t') << i;
        EXPECT_NE(c, 0x7F) << i;
        if (c == 0xC2 && i + 1 < utf8.size()) {
            EXPECT_GE(static_cast<unsigned char>(utf8[i + 1]), 0xA0) << i;
        }
    }
}

// A playlist line from the disk, too long to take, is echoed by the firmware: its escape
// sequences reach standard output only as visible text, and the console file byte for byte.
TEST(ConsoleText, EscapeSequencesFromTheDiskReachStdoutVisibleAndTheConsoleFileExactly) {
    TempFolder music;
    const std::string attack = "\x1B]0;owned\x07\x1B[2J\x9B"
                               "31m\r";
    music.Write("P.M3U", attack + std::string(140, 'x') + "\n");
    TempFolder out;
    sim::RunOptions options;
    options.board.drives['C'] = music.Path();
    options.consoleFile = (out / "console.log").string();
    sim::Runner runner(options);
    std::string error;
    ASSERT_TRUE(runner.OpenOutputs(&error)) << error;
    sim::CopyConsoleToStdio(runner.Board().Con());
    testing::internal::CaptureStdout();
    runner.Board().Run([] {
        LoadPlaylist("C:\\P.M3U");
        ClearEntries();
    });
    const std::string shown = testing::internal::GetCapturedStdout();

    const std::string written = runner.Board().Con().Text(board::Console::kOut);
    ASSERT_NE(written.find(attack), std::string::npos) << written; // the firmware echoed it
    EXPECT_EQ(out.Read("console.log"), written);
    EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
    EXPECT_NE(shown.find("\\x1B]0;owned\\x07\\x1B[2J"), std::string::npos) << shown;
}
