// The firmware's Latin-1 console text in the user's character set.
#include "sim/ConsoleText.h"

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
