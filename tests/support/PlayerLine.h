// The player screen's bottom line read back from a picture of the glass (LcdText's form): how
// far the progress bar is filled, and the elapsed and total time of the text on it, read with
// the LCD's own font (the build's fntd170.fnt). Text is drawn by exclusive-or, so where the bar
// is filled the text's ink is clear glass: the bar is taken out of it first.
#pragma once

#include "sim/frontend/core/WindowFont.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

struct PlayerLine {
    int filled = -1;              // the bar's filling, 0 to 118 pixels; -1: no player screen
    int elapsed = -1, total = -1; // seconds; -1: no time shown
    std::string text;             // what the line says, glyphs apart by more than a gap as blanks
};

inline const sim::WindowFont& LcdFont() {
    static const sim::WindowFont font = [] {
        sim::WindowFont f;
        std::string error;
        if (!f.Load(QARVO_BINARY_DIR "/fntd170.fnt", &error)) {
            ADD_FAILURE() << error;
        }
        return f;
    }();
    return font;
}

inline PlayerLine ReadPlayerLine(const std::string& glass) {
    constexpr int kWidth = 122, kRow = kWidth + 1, kBar = 23, kText = 24, kHigh = 6;
    PlayerLine line;
    auto ink = [&](int x, int y) { return glass[size_t(y * kRow + x)] == '#'; };
    if (glass.size() != size_t(32 * kRow)) {
        return line;
    }
    // The bar's frame: rows 22 and 31 and columns 0 and 121 all ink.
    for (int x = 0; x < kWidth; ++x) {
        if (!ink(x, 22) || !ink(x, 31)) {
            return line;
        }
    }
    // Its filling on row 23, from x = 1 to 2 + filled.
    int end = 1;
    while (end < kWidth - 1 && ink(end, kBar)) {
        ++end;
    }
    line.filled = end - 3;
    auto text = [&](int x, int y) { return ink(x, kText + y) != (x < end); };

    const sim::WindowFont& font = LcdFont();
    const std::string glyphs = "0123456789:/[]";
    int blank = 0;
    for (int x = 1; x < kWidth - 1;) {
        char found = 0;
        int width = 0;
        for (char c : glyphs) {
            const int w = font.GlyphWidth(uint8_t(c));
            if (w <= width || x + w >= kWidth - 1) {
                continue;
            }
            // The glyph's cells, and the gap after it clear.
            bool same = true;
            for (int gy = 0; gy < kHigh && same; ++gy) {
                for (int gx = 0; gx <= w && same; ++gx) {
                    same = (gx < w && font.Ink(uint8_t(c), gx, gy)) == text(x + gx, gy);
                }
            }
            if (same) {
                found = c;
                width = w;
            }
        }
        if (found != 0) {
            if (blank > 1 && !line.text.empty()) {
                line.text += ' ';
            }
            line.text += found;
            blank = 0;
            x += width;
        } else {
            ++blank;
            ++x;
        }
    }
    // The time: the word "m:ss/m:ss".
    std::istringstream words(line.text);
    std::string word;
    while (words >> word) {
        int em = 0, es = 0, tm = 0, ts = 0;
        char end = 0;
        if (std::sscanf(word.c_str(), "%d:%d/%d:%d%c", &em, &es, &tm, &ts, &end) == 4) {
            line.elapsed = em * 60 + es;
            line.total = tm * 60 + ts;
        }
    }
    return line;
}
