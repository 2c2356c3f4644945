// The LCD module: a 122 x 32 glass driven by two SED1520 controllers side by side, lit by a
// backlight that timer 0 dims.
//
// Glass columns 0..60 are the left controller's segments 0..60 (chip select 6, ports 0x600 and
// 0x602), columns 61..121 the right controller's segments 0..60 (chip select 5, ports 0x500 and
// 0x502); lines 0..31 top to bottom. Each half is blank while its controller's display is off.
// The backlight's brightness is timer 0's duty (0 = dark, 1 = full). Nothing of its own: a view
// over the three models, for pictures, the terminal and tests.
// Left out: the glass's contrast (its drive voltage is fixed on this board), the liquid
// crystal's response time (a pixel shows its new state at once, without ghosting while it
// turns), the multiplexed drive's frame rate and flicker, and the backlight's pulses at timer
// 0's rate (only their duty, which the eye averages, is the brightness).
#pragma once

#include "../services/Timer0.h"
#include "Sed1520.h"

#include <algorithm>
#include <bitset>

namespace board {

class Board;

class LcdModule {
public:
    static constexpr int kWidth = 122;
    static constexpr int kHeight = 32;
    static constexpr int kHalf = Sed1520::kSegments;

    LcdModule(const Sed1520& left, const Sed1520& right, const Timer0& backlight)
        : left_(&left), right_(&right), backlight_(&backlight) {}

    // A still of the glass: what `live` shows now (pixels, backlight, change count), kept as it
    // stands while the controllers go on; for a front end, which must show a whole picture and
    // not a refresh half sent.
    static LcdModule StillOf(const LcdModule& live) {
        LcdModule still = live;
        still.changes_ = live.Changes();
        still.duty_ = live.Backlight();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                still.still_[static_cast<size_t>(y * kWidth + x)] = live.Pixel(x, y);
            }
        }
        still.isStill_ = true;
        return still;
    }

    bool Pixel(int x, int y) const {
        if (isStill_) {
            return still_[static_cast<size_t>(y * kWidth + x)];
        }
        return x < kHalf ? left_->Pixel(x, y) : right_->Pixel(x - kHalf, y);
    }
    double Backlight() const { return isStill_ ? duty_ : backlight_->Duty(); }
    // A count that moves whenever the glass may look different: a pixel, a controller's display
    // state or the backlight's duty changed. Cheaper than comparing pictures; equal counts mean
    // the same glass.
    uint64_t Changes() const {
        return isStill_ ? changes_
                        : left_->Changes() + right_->Changes() + backlight_->DutyChanges();
    }
    // When either controller last received a command (0: never). A refresh sets the page and
    // column before each page's bytes, so the glass is not being sent once no command came for
    // longer than a page's bytes take.
    Time LastCommandAt() const { return std::max(left_->LastCommandAt(), right_->LastCommandAt()); }

    const Sed1520& Left() const { return *left_; }
    const Sed1520& Right() const { return *right_; }

private:
    const Sed1520* left_;
    const Sed1520* right_;
    const Timer0* backlight_;
    // A still's own picture.
    bool isStill_ = false;
    std::bitset<kWidth * kHeight> still_;
    double duty_ = 0;
    uint64_t changes_ = 0;
};

// The names the board registers them under.
inline constexpr const char* kLcdModuleName = "lcd";
inline constexpr const char* kLeftLcdName = "lcd.left";
inline constexpr const char* kRightLcdName = "lcd.right";
inline constexpr const char* kTimer0Name = "timer0";

} // namespace board
