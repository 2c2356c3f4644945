// The audio object: levels from volume, balance and mute as the decoder's VOL register gets
// them, the settings it restores and stores, and its on-screen displays on the glass.
#include "AppScreenTest.h"

#include "src/app/audiocontrol.h"
#include "src/lib/audio/mpbuf.h"
#include "src/settings/settings.h"

#include <memory>

namespace {

class AudioControlTest : public AppScreenTest {
protected:
    void SetUp() override {
        AppScreenTest::SetUp();
        settings_ = std::make_unique<SettingsFile>();
        settings = settings_.get();
    }
    void TearDown() override {
        Fw([&] { audio_.reset(); });
        audio = nullptr;
        settings = nullptr;
        settings_.reset();
        AppScreenTest::TearDown();
    }
    void Construct() {
        Fw([&] { audio_ = std::make_unique<AudioControl>(); });
        audio = audio_.get();
    }
    // A screen pass: the frame cleared, the displays that are due, the screen sent.
    void Pass() {
        Fw([&] {
            GFX_Clear();
            audio_->ShowOsd();
            LCD_Update();
        });
    }
    int Stored(const char* key) const { return settings->GetInt("SETTINGS", key, -999); }

    std::unique_ptr<SettingsFile> settings_;
    std::unique_ptr<AudioControl> audio_;
};

TEST_F(AudioControlTest, VolumeWedgeAtSeventyFive) {
    Construct();
    Fw([&] {
        GFX_Clear();
        audio_->SetVolume(75, true); // draws and sends the screen
    });
    EXPECT_EQ(GoldenLcd(B(), "volume_75"), "");
}

// The fill narrows by 5 pixels a row and has f / 5 rows, f = volume x 59 / 100: none up to
// volume 8 (the outline alone), eleven at 100, the top one x = 85..90 on row 8.
TEST_F(AudioControlTest, WedgeFillFollowsTheVolume) {
    Construct();
    auto wedge = [&](int volume) {
        Fw([&] {
            GFX_Clear();
            audio_->SetVolume(static_cast<int16_t>(volume), true);
        });
        return FbText().substr(0, 19 * 123); // rows 0..18, above the text
    };
    const std::string empty = wedge(0);
    EXPECT_EQ(wedge(8), empty);
    EXPECT_EQ(wedge(16), empty) << "its one row of fill lies on the outline's base";
    wedge(17); // two rows: the second, y = 17, from x = 36 (on the hypotenuse) to 41
    for (int x = 36; x <= 44; ++x) {
        EXPECT_EQ(Pixel(x, 17), x <= 41) << x;
    }
    wedge(100);
    for (int x = 80; x <= 90; ++x) {
        EXPECT_EQ(Pixel(x, 8), x >= 85) << x;
    }
    for (int y = 8; y <= 18; ++y) {
        EXPECT_TRUE(Pixel(89, y)) << y;
    }
}

TEST_F(AudioControlTest, BalanceScaleAtFiftyRight) {
    Construct();
    Fw([&] {
        GFX_Clear();
        audio_->SetBalance(50, true);
    });
    EXPECT_EQ(GoldenLcd(B(), "balance_50"), "");
}

TEST_F(AudioControlTest, BassBoostBoxSaysOnOrOff) {
    Construct();
    Fw([&] {
        GFX_Clear();
        audio_->SetBassBoost(true, true);
    });
    EXPECT_EQ(GoldenLcd(B(), "bass_boost_on"), "");
    EXPECT_EQ(Stored("BASS_BOOST"), 1);
    Fw([&] { audio_->SetBassBoost(false, true); });
    EXPECT_EQ(Stored("BASS_BOOST"), 0);
    // The same box, its text one word shorter.
    Fw([&] {
        GFX_Clear();
        audio_->ShowOsd();
    });
    EXPECT_FALSE(InkedPixels().empty());
}

// Each display stays for the rest of the second of its change and two more, then goes; the
// balance scale lies on top of the wedge when both are due.
TEST_F(AudioControlTest, DisplaysAreDueTwoSecondsAfterTheirChange) {
    Construct();
    Pass();
    EXPECT_TRUE(InkedPixels().empty()) << "nothing changed with a display asked for";
    ToNextSecond(900 * board::kMillisecond);
    Fw([&] { audio_->StepVolumeUp(); });
    std::vector<bool> shown;
    for (int s = 0; s < 4; ++s) {
        if (s > 0) {
            B().Advance(board::kSecond);
        }
        Pass();
        shown.push_back(!InkedPixels().empty());
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false}));

    Fw([&] {
        audio_->StepVolumeUp();
        audio_->StepBalanceRight();
    });
    Pass();
    const std::string both = FbText();
    B().Advance(3 * board::kSecond);
    Pass();
    EXPECT_TRUE(InkedPixels().empty());
    Fw([&] { audio_->SetBalance(audio_->Balance(), true); });
    Pass();
    // The scale's box, one row lower, covers the wedge's but for its top edge on row 5 and
    // the top of its shadow on row 7.
    EXPECT_EQ(both.substr(8 * 123), FbText().substr(8 * 123));
    EXPECT_NE(both.substr(5 * 123, 123), FbText().substr(5 * 123, 123));
}

} // namespace
