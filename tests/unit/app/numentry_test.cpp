// Typed track numbers: completion after two idle seconds of the calendar clock or at once when
// no further digit fits, the dropped number above the limit, and the "Jump to:" pop-up.
#include "AppScreenTest.h"

#include "src/app/numentry.h"

#include <vector>

namespace {

class NumberEntryTest : public AppScreenTest {
protected:
    // Types the digits 0.1 s apart, then takes Draw and Result every 0.1 s for four seconds, as
    // the owners' loops do; returns each non-zero result with the tenth of a second it came at.
    std::vector<std::pair<int, int>> Type(int16_t limit, const std::vector<int16_t>& digits) {
        std::vector<std::pair<int, int>> results;
        Fw([&] {
            ToNextSecond(100 * board::kMillisecond);
            NumberEntry entry(limit);
            int tick = 0;
            for (int16_t d : digits) {
                entry.AddDigit(d);
                entry.Draw();
                if (int16_t r = entry.Result(); r > 0) {
                    results.emplace_back(r, tick);
                    entry.Clear();
                }
                B().Advance(100 * board::kMillisecond);
                ++tick;
            }
            for (; tick < 40; ++tick) {
                GFX_Clear();
                entry.Draw();
                if (!InkedPixels().empty()) {
                    ++popupPasses_;
                }
                if (int16_t r = entry.Result(); r > 0) {
                    results.emplace_back(r, tick);
                    entry.Clear();
                }
                B().Advance(100 * board::kMillisecond);
            }
        });
        return results;
    }
    int popupPasses_ = 0;
};

TEST_F(NumberEntryTest, CompletesWhenIdleOrWhenNoDigitCanFollow) {
    struct Case {
        int16_t limit;
        std::vector<int16_t> digits;
        int result;           // 0: nothing reported
        int earliest, latest; // tenths of a second after the first digit
    };
    const Case cases[] = {
        {25, {1}, 1, 20, 30},                       // 10 <= 25: a second digit could follow
        {25, {1, 7}, 17, 1, 1},                     // 170 > 25: at the pass of the 7
        {25, {3}, 3, 0, 0},                         // 30 > 25: at the pass of the digit
        {25, {2, 6}, 0, 0, 0},                      // 26 > 25: dropped
        {9, {7}, 7, 0, 0},      {25, {0}, 0, 0, 0}, // 0 means nothing
    };
    for (const Case& c : cases) {
        auto results = Type(c.limit, c.digits);
        if (c.result == 0) {
            EXPECT_TRUE(results.empty()) << c.limit << " " << c.digits.size();
            continue;
        }
        ASSERT_EQ(results.size(), 1u) << c.result;
        EXPECT_EQ(results[0].first, c.result);
        EXPECT_GE(results[0].second, c.earliest) << c.result;
        EXPECT_LE(results[0].second, c.latest) << c.result;
    }
}

TEST_F(NumberEntryTest, PopupShowsThePendingNumberOnlyWhilePending) {
    // A pending "1" (limit 25) shows until it completes after two idle seconds.
    Type(25, {1});
    EXPECT_GE(popupPasses_, 19);
    EXPECT_LE(popupPasses_, 29);
    Fw([&] {
        NumberEntry entry(99);
        entry.AddDigit(4);
        entry.AddDigit(2);
        GFX_Clear();
        entry.Draw();
        LCD_Update();
    });
    EXPECT_EQ(GoldenLcd(B(), "jump_to_42"), "");
}

TEST_F(NumberEntryTest, ADigitAfterAnUntakenCompletedNumberStartsANewOne) {
    int16_t result = -1;
    Fw([&] {
        ToNextSecond();
        NumberEntry entry(99);
        entry.AddDigit(5);
        B().Advance(3 * board::kSecond);
        entry.Draw(); // the clock has moved on: idle
        entry.AddDigit(6);
        B().Advance(3 * board::kSecond);
        result = entry.Result();
    });
    EXPECT_EQ(result, 6);
}

} // namespace
