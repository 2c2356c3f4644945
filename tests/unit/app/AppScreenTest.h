// A board with the program folder on drive A:, the system font installed and the screen object
// open on the LCD, for the application's screens and lists.
#pragma once

#include "unit/video/DisplayTest.h"

#include "src/app/screen.h"

#include <memory>

class AppScreenTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        board::BoardConfig config;
        config.drives['A'] = folder_.string();
        AddDrives(config);
        if (config.drives.size() > 1) {
            Build(config);
            Fw([] { GFX_Open(); });
        }
        InstallSystemFont();
        Fw([&] {
            screen_ = std::make_unique<Screen>();
            screen = screen_.get();
            screen_->Init("A:\\");
        });
        outStart_ = board_->Con().Text(board::Console::kOut).size();
    }
    void TearDown() override {
        Fw([&] { screen_.reset(); });
        screen = nullptr;
        DisplayTest::TearDown();
    }
    // More drives beside the program folder on A:.
    virtual void AddDrives(board::BoardConfig&) {}
    // Moves virtual time to the given fraction of a calendar second after the next one starts.
    void ToNextSecond(board::Time into = 0) {
        B().RunUntil((B().Now() / board::kSecond + 1) * board::kSecond + into);
    }

    std::unique_ptr<Screen> screen_;
};
