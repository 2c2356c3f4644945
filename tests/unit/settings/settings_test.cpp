// The settings file: loading, lookups, stores and writing back, on the board with a host
// folder as drive A:.
#include "support/BoardTest.h"
#include "support/TempFolder.h"

#include "src/settings/settings.h"

#include <cstdint>
#include <string>

namespace {

const char kOpenFailed[] = "\"A:\\QARVO.INI\" konnte nicht ge\xF6"
                           "ffnet werden!";

} // namespace

class SettingsTest : public BoardTest {
protected:
    void SetUp() override {
        board::BoardConfig config;
        config.drives['A'] = disk_.Path();
        Build(config);
    }
    std::string Out() { return B().Con().Text(board::Console::kOut); }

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
