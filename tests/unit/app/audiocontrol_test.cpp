// The audio object: levels from volume, balance and mute as the decoder's VOL register gets
// them, the settings it restores and stores, and its on-screen displays on the glass.
#include "AppScreenTest.h"

#include "src/app/audiocontrol.h"
#include "src/lib/audio/mpbuf.h"
#include "src/platform/services.h"
#include "src/settings/settings.h"

#include "board/devices/Vs1001.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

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
    // The decoder's VOL and MODE registers.
    uint16_t Reg(uint8_t address) const {
        return board_->Find<board::Vs1001>(board::kVs1001Name)->Register(address);
    }
    uint16_t Vol() const { return Reg(board::Vs1001::kVol); }
    // VOL for the two channel levels (255 loudest): the attenuation of each.
    static uint16_t Levels(int left, int right) {
        return static_cast<uint16_t>((255 - left) << 8 | (255 - right));
    }

    std::unique_ptr<SettingsFile> settings_;
    std::unique_ptr<AudioControl> audio_;
};

TEST_F(AudioControlTest, WithoutStoredSettingsTheDefaultsAreAppliedAndStored) {
    Construct();
    EXPECT_EQ(audio_->Volume(), 75);
    EXPECT_EQ(audio_->Balance(), 0);
    EXPECT_FALSE(audio_->BassBoost());
    EXPECT_FALSE(audio_->Muted());
    EXPECT_EQ(Vol(), Levels(223, 223));
    EXPECT_EQ(Reg(board::Vs1001::kMode) & 0x0080, 0);
    EXPECT_EQ(Stored("VOLUME"), 75);
    EXPECT_EQ(Stored("BALANCE"), 0);
    EXPECT_EQ(Stored("BASS_BOOST"), 0);
    // Start-up drew nothing: the display was not open yet.
    EXPECT_EQ(Out().find("VS1001 takes no data"), std::string::npos);
}

// VOLUME is clamped (its low 8 bits as a signed number), BALANCE used as stored until the next
// change, any BASS_BOOST but 0 is on.
TEST_F(AudioControlTest, StoredSettingsAreAppliedAsTheyAre) {
    settings->SetInt("SETTINGS", "VOLUME", 120);
    settings->SetInt("SETTINGS", "BALANCE", 300);
    settings->SetInt("SETTINGS", "BASS_BOOST", 5);
    Construct();
    EXPECT_EQ(audio_->Volume(), 100);
    EXPECT_EQ(Vol(), Levels(1, 255)) << "a balance beyond 100 silences the left channel";
    EXPECT_NE(Reg(board::Vs1001::kMode) & 0x0080, 0) << "bass enhancer on from the start";
    EXPECT_EQ(Stored("BASS_BOOST"), 1);
    EXPECT_EQ(Stored("BALANCE"), 300);
    Fw([&] { audio_->StepBalanceLeft(); });
    EXPECT_EQ(audio_->Balance(), 100) << "300 - 5 + 0, clamped";
    EXPECT_EQ(Stored("BALANCE"), 100);
    for (int stored : {150, -3}) { // 150 is -106 in 8 bits
        settings->SetInt("SETTINGS", "VOLUME", static_cast<int16_t>(stored));
        Fw([&] { audio_->LoadSettings(); });
        EXPECT_EQ(audio_->Volume(), 0) << stored;
        EXPECT_EQ(Stored("VOLUME"), 0) << stored;
    }
}

TEST_F(AudioControlTest, LevelsFollowVolumeBalanceAndMute) {
    Construct();
    struct Case {
        int volume, balance;
        int left, right;
    };
    const Case cases[] = {
        {100, 0, 255, 255},   {75, 0, 223, 223},  {2, 0, 129, 129},   {1, 0, 1, 1},
        {0, 0, 1, 1},         {50, 50, 159, 191}, {100, 100, 1, 255}, {100, -100, 255, 1},
        {100, -50, 255, 191}, {300, 0, 183, 183}, // the low 8 bits of 300: 44
    };
    for (const Case& c : cases) {
        Fw([&] {
            audio_->SetBalance(static_cast<int16_t>(c.balance), false);
            audio_->SetVolume(static_cast<int16_t>(c.volume), false);
        });
        EXPECT_EQ(Vol(), Levels(c.left, c.right)) << c.volume << " " << c.balance;
        EXPECT_EQ(Stored("VOLUME"), audio_->Volume());
        EXPECT_EQ(Stored("BALANCE"), c.balance);
    }
    // Muted, both channels at level 1 whatever the volume; a change meanwhile is kept and
    // shown, and comes through when the mute ends.
    Fw([&] {
        audio_->SetBalance(0, false);
        audio_->SetVolume(60, false);
        audio_->SetMute(true);
    });
    EXPECT_EQ(Vol(), Levels(1, 1));
    Fw([&] { audio_->StepVolumeUp(); });
    EXPECT_EQ(audio_->Volume(), 65);
    EXPECT_EQ(Stored("VOLUME"), 65);
    EXPECT_EQ(Vol(), Levels(1, 1));
    Pass();
    EXPECT_FALSE(InkedPixels().empty()) << "the wedge shows the new volume";
    Fw([&] { audio_->SetMute(false); });
    EXPECT_EQ(Vol(), Levels(65 * 128 / 100 + 127, 65 * 128 / 100 + 127));
}

TEST_F(AudioControlTest, StepsGoToTheNextMultipleOfFiveAndStopAtTheEnds) {
    Construct();
    struct Case {
        int from;
        int8_t (AudioControl::*step)();
        int to;
    };
    const Case volume[] = {
        {73, &AudioControl::StepVolumeUp, 75},   {75, &AudioControl::StepVolumeUp, 80},
        {80, &AudioControl::StepVolumeDown, 75}, {73, &AudioControl::StepVolumeDown, 71},
        {100, &AudioControl::StepVolumeUp, 100}, {0, &AudioControl::StepVolumeDown, 0}};
    for (const Case& c : volume) {
        int got = -1;
        Fw([&] {
            audio_->SetVolume(static_cast<int16_t>(c.from), false);
            got = (audio_.get()->*c.step)();
        });
        EXPECT_EQ(got, c.to) << c.from;
        EXPECT_EQ(audio_->Volume(), c.to) << c.from;
    }
    const Case balance[] = {
        {7, &AudioControl::StepBalanceRight, 10},    {7, &AudioControl::StepBalanceLeft, 4},
        {-7, &AudioControl::StepBalanceRight, 0},    {-7, &AudioControl::StepBalanceLeft, -14},
        {95, &AudioControl::StepBalanceRight, 100},  {100, &AudioControl::StepBalanceRight, 100},
        {-100, &AudioControl::StepBalanceLeft, -100}};
    for (const Case& c : balance) {
        int got = -1;
        Fw([&] {
            audio_->SetBalance(static_cast<int16_t>(c.from), false);
            got = (audio_.get()->*c.step)();
        });
        EXPECT_EQ(got, c.to) << c.from;
        EXPECT_EQ(Stored("BALANCE"), c.to) << c.from;
    }
    Fw([&] {
        audio_->SetVolume(50, false);
        audio_->VolumeUp(30);
        audio_->VolumeDown(100);
        audio_->SetBalance(0, false);
        audio_->BalanceUp(130);
    });
    EXPECT_EQ(audio_->Volume(), 0);
    EXPECT_EQ(audio_->Balance(), 100);
}

// "Mute" shows only while the drain runs: with nothing playing, mute shows no box.
TEST_F(AudioControlTest, MuteBoxShowsWhilePlaying) {
    Construct();
    Fw([&] { audio_->SetMute(true); });
    Pass();
    EXPECT_TRUE(InkedPixels().empty());
    std::ifstream in(std::string(QARVO_SOURCE_DIR) + "/tests/fixtures/mp3/mpeg1_128k.mp3",
                     std::ios::binary);
    const std::vector<uint8_t> clip{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    Fw([&] {
        BUF_Write(clip.data(), static_cast<uint16_t>(clip.size()));
        BUF_Start();
        RTOS_Sleep(200);
    });
    ASSERT_EQ(BUF_GetState(), BUF_RUNNING);
    Pass();
    EXPECT_EQ(GoldenLcd(B(), "message_mute"), "");
    Fw([] { BUF_Flush(); });
}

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
