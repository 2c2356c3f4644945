#include "sim/frontend/core/GlassText.h"

#include "sim/frontend/core/SystemFont.h"

#include <algorithm>
#include <map>

namespace sim {

namespace {

constexpr int kW = board::LcdModule::kWidth;
constexpr int kH = board::LcdModule::kHeight;
constexpr int kRows = kSystemFontHeight;
constexpr uint8_t kFull = (1u << kRows) - 1;

// A glyph as columns of six rows (bit r: row r), its gap column (clear) after it.
struct Shape {
    unsigned char code;
    int width;
    std::vector<uint8_t> columns; // width + 1
    int ink;
};

struct Font {
    std::vector<Shape> shapes;
    // By the first column: the shapes that start with it, widest first.
    std::map<uint8_t, std::vector<const Shape*>> byFirst;
};

const Font& Shapes() {
    static const Font font = [] {
        Font f;
        for (const FontGlyph& g : SystemFont()) {
            if (g.code == ' ' || g.width == 0) {
                continue; // a space is a gap
            }
            Shape s{g.code, g.width, std::vector<uint8_t>(static_cast<size_t>(g.width) + 1), 0};
            for (int r = 0; r < kRows; ++r) {
                for (int x = 0; x < g.width; ++x) {
                    if ((g.rows[r] >> x) & 1) {
                        s.columns[static_cast<size_t>(x)] |= static_cast<uint8_t>(1u << r);
                        ++s.ink;
                    }
                }
            }
            if (s.ink == 0) {
                continue;
            }
            f.shapes.push_back(std::move(s));
        }
        for (const Shape& s : f.shapes) {
            f.byFirst[s.columns[0]].push_back(&s);
        }
        for (auto& [first, list] : f.byFirst) {
            std::stable_sort(list.begin(), list.end(),
                             [](const Shape* a, const Shape* b) { return a->width > b->width; });
        }
        return f;
    }();
    return font;
}

// The six rows from y of column x as a column mask (beyond the glass: clear).
struct Columns {
    uint8_t at[kH][kW + 8] = {};
    bool pixels[kH][kW] = {};
    explicit Columns(const GlassPixels& p) {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                pixels[y][x] = p[static_cast<size_t>(y)][static_cast<size_t>(x)];
            }
        }
        for (int y = 0; y + kRows <= kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                uint8_t m = 0;
                for (int r = 0; r < kRows; ++r) {
                    m |= static_cast<uint8_t>(p[static_cast<size_t>(y + r)][static_cast<size_t>(x)]
                                              << r);
                }
                at[y][x] = m;
            }
        }
    }
    uint8_t Get(int y, int x, bool inverted) const {
        // Beyond the right edge the glass continues as its background.
        const uint8_t m = x < kW ? at[y][x] : (inverted ? kFull : 0);
        return inverted ? static_cast<uint8_t>(~m & kFull) : m;
    }
};

const Shape* Match(const Columns& c, int y, int x, bool inverted) {
    const Font& font = Shapes();
    const auto list = font.byFirst.find(c.Get(y, x, inverted));
    if (list == font.byFirst.end()) {
        return nullptr;
    }
    for (const Shape* s : list->second) {
        bool all = true;
        for (int i = 1; i <= s->width && all; ++i) {
            // A glyph whose gap would be off the glass may be one cut by its edge: not read.
            const int at = x + i;
            all = at < kW && c.Get(y, at, inverted) == s->columns[static_cast<size_t>(i)];
        }
        if (all) {
            return s;
        }
    }
    return nullptr;
}

struct Parsed {
    GlassLine line;
    int score = 0;                          // ink the glyphs explain
    std::vector<std::pair<int, int>> cells; // each glyph's x and cell width
    std::vector<int> inks;                  // the ink each glyph explains
};

// A line holds a letter of some width (a box's side alone reads as no line): its text, with a
// space for each gap as wide as a space's cell; false for no line.
bool Finish(Parsed* p) {
    int wide = 0, inverted = 0;
    for (size_t i = 0; i < p->line.glyphs.size(); ++i) {
        wide += p->cells[i].second >= 4 ? 1 : 0;
        inverted += p->line.glyphs[i].inverted ? 1 : 0;
    }
    p->line.text.clear();
    if (p->line.glyphs.size() < 2 || wide == 0) {
        p->score = 0;
        return false;
    }
    p->line.inverted = inverted * 2 > static_cast<int>(p->line.glyphs.size());
    int end = -1;
    const int spaceWidth = 3; // the space glyph and its gap
    for (size_t i = 0; i < p->line.glyphs.size(); ++i) {
        const int x = p->cells[i].first;
        if (end >= 0) {
            p->line.text.append(static_cast<size_t>((x - end + 1) / spaceWidth), ' ');
        }
        p->line.text += static_cast<char>(p->line.glyphs[i].code);
        end = x + p->cells[i].second;
    }
    return true;
}

// The glyphs of one band of six rows from y, left to right. A run of glyphs starts only where
// the column before it is background, so that no glyph is read out of a part of a line.
Parsed ParseBand(const Columns& c, int y) {
    Parsed p;
    p.line.y = y;
    bool contiguous = false;
    for (int x = 0; x < kW;) {
        const Shape* found = nullptr;
        bool inv = false;
        for (bool pol : {false, true}) {
            if (!contiguous && x > 0 && c.Get(y, x - 1, pol) != 0) {
                continue;
            }
            if (contiguous && pol != p.line.glyphs.back().inverted) {
                continue;
            }
            if ((found = Match(c, y, x, pol)) != nullptr) {
                inv = pol;
                break;
            }
        }
        // A glyph one column wide whose column goes on into the row above is a line's part (the
        // side of a box), not a letter.
        if (found != nullptr && found->width == 1 && y > 0 && c.pixels[y - 1][x] != inv) {
            found = nullptr;
        }
        if (found == nullptr) {
            contiguous = false;
            ++x;
            continue;
        }
        p.line.glyphs.push_back({found->code, x, inv});
        p.cells.push_back({x, found->width + 1});
        p.inks.push_back(inv ? found->width * kRows - found->ink + kRows : found->ink);
        p.score += p.inks.back();
        contiguous = true;
        x += found->width + 1;
    }
    Finish(&p);
    return p;
}

// The bar of ink that inverted glyphs stand in (the selected row): as far left and right of
// them as the band stays all ink, and up and down as far as its rows stay all ink across it.
// Its ink is the line's, not the rest's.
void MarkBar(const Columns& c, GlassLine* line, GlassPixels* rest) {
    int from = kW, to = -1;
    for (const GlassGlyph& g : line->glyphs) {
        if (g.inverted) {
            from = std::min(from, g.x);
            to = std::max(to, g.x + 1);
        }
    }
    if (to < 0) {
        return;
    }
    for (const GlassGlyph& g : line->glyphs) {
        if (g.inverted && g.x >= to - 1) {
            to = g.x + 1;
        }
    }
    const int y = line->y;
    while (from > 0 && c.Get(y, from - 1, false) == kFull) {
        --from;
    }
    // The right end: past the last inverted glyph's cell, while the band is all ink.
    for (const GlassGlyph& g : line->glyphs) {
        if (g.inverted) {
            for (const Shape& s : Shapes().shapes) {
                if (s.code == g.code) {
                    to = std::max(to, g.x + s.width + 1);
                    break;
                }
            }
        }
    }
    while (to < kW && c.Get(y, to, false) == kFull) {
        ++to;
    }
    line->barFrom = from;
    line->barTo = to;
    auto allInk = [&](int row) {
        for (int x = from; x < to; ++x) {
            if (!(*rest)[static_cast<size_t>(row)][static_cast<size_t>(x)]) {
                return false;
            }
        }
        return true;
    };
    for (int row = y; row < y + kRows; ++row) {
        for (int x = from; x < to; ++x) {
            (*rest)[static_cast<size_t>(row)][static_cast<size_t>(x)] = false;
        }
    }
    for (int row = y - 1; row >= 0 && allInk(row); --row) {
        for (int x = from; x < to; ++x) {
            (*rest)[static_cast<size_t>(row)][static_cast<size_t>(x)] = false;
        }
    }
    for (int row = y + kRows; row < kH && allInk(row); ++row) {
        for (int x = from; x < to; ++x) {
            (*rest)[static_cast<size_t>(row)][static_cast<size_t>(x)] = false;
        }
    }
}

} // namespace

GlassPixels PixelsOf(const board::LcdModule& lcd) {
    GlassPixels p;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            p[static_cast<size_t>(y)][static_cast<size_t>(x)] = lcd.Pixel(x, y);
        }
    }
    return p;
}

GlassPixels PixelsOfText(const std::string& text) {
    GlassPixels p;
    int x = 0, y = 0;
    for (char ch : text) {
        if (ch == '\n') {
            ++y;
            x = 0;
            continue;
        }
        if (y < kH && x < kW) {
            p[static_cast<size_t>(y)][static_cast<size_t>(x)] = ch == '#';
        }
        ++x;
    }
    return p;
}

GlassReading ReadGlassPixels(const GlassPixels& pixels) {
    const Columns columns(pixels);
    // Every band of six rows read; the ones that explain the most ink first, each keeping the
    // glyphs whose cells no band before it took (a pop-up's text beside the list's it covers).
    std::vector<Parsed> bands;
    for (int y = 0; y + kRows <= kH; ++y) {
        Parsed p = ParseBand(columns, y);
        if (p.score > 0) {
            bands.push_back(std::move(p));
        }
    }
    std::stable_sort(bands.begin(), bands.end(),
                     [](const Parsed& a, const Parsed& b) { return a.score > b.score; });
    GlassPixels taken;
    GlassReading reading;
    reading.rest = pixels;
    std::vector<GlassLine> lines;
    for (Parsed& p : bands) {
        const int y = p.line.y;
        Parsed kept;
        kept.line.y = y;
        for (size_t i = 0; i < p.cells.size(); ++i) {
            const auto [x, w] = p.cells[i];
            bool free = true;
            for (int r = 0; r < kRows && free; ++r) {
                for (int c = x; c < x + w && c < kW && free; ++c) {
                    free = !taken[static_cast<size_t>(y + r)][static_cast<size_t>(c)];
                }
            }
            if (free) {
                kept.line.glyphs.push_back(p.line.glyphs[i]);
                kept.cells.push_back(p.cells[i]);
                kept.inks.push_back(p.inks[i]);
                kept.score += p.inks[i];
            }
        }
        if (!Finish(&kept)) {
            continue;
        }
        for (const auto& [x, w] : kept.cells) {
            for (int r = 0; r < kRows; ++r) {
                for (int i = 0; i < w && x + i < kW; ++i) {
                    taken[static_cast<size_t>(y + r)][static_cast<size_t>(x + i)] = true;
                    reading.rest[static_cast<size_t>(y + r)][static_cast<size_t>(x + i)] = false;
                }
            }
        }
        lines.push_back(std::move(kept.line));
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const GlassLine& a, const GlassLine& b) { return a.y < b.y; });
    for (GlassLine& line : lines) {
        MarkBar(columns, &line, &reading.rest);
    }
    reading.lines = std::move(lines);
    return reading;
}

std::vector<GlassLine> ReadGlass(const board::LcdModule& lcd) {
    return ReadGlassPixels(PixelsOf(lcd)).lines;
}

GlassTextGrid LayGlassText(const GlassReading& reading, int columns, int rows, bool utf8) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    GlassTextGrid grid(static_cast<size_t>(rows),
                       std::vector<GlassTextCell>(static_cast<size_t>(columns)));
    // The rest in quadrant blocks: each cell's pixels split in two halves across and down.
    static const char* const kQuadrants[16] = {
        " ",      "\u2598", "\u259D", "\u2580", "\u2596", "\u258C", "\u259E", "\u259B",
        "\u2597", "\u259A", "\u2590", "\u259C", "\u2584", "\u2599", "\u259F", "\u2588",
    };
    for (int r = 0; r < rows; ++r) {
        const int y0 = r * kH / rows, y1 = std::max(y0 + 1, (r + 1) * kH / rows);
        const int ym = (y0 + y1 + 1) / 2;
        for (int c = 0; c < columns; ++c) {
            const int x0 = c * kW / columns, x1 = std::max(x0 + 1, (c + 1) * kW / columns);
            const int xm = (x0 + x1 + 1) / 2;
            int bits = 0;
            for (int y = y0; y < y1 && y < kH; ++y) {
                for (int x = x0; x < x1 && x < kW; ++x) {
                    if (reading.rest[static_cast<size_t>(y)][static_cast<size_t>(x)]) {
                        const bool right = x >= xm && xm < x1, lower = y >= ym && ym < y1;
                        bits |= 1 << ((lower ? 2 : 0) + (right ? 1 : 0));
                    }
                }
            }
            grid[static_cast<size_t>(r)][static_cast<size_t>(c)].text =
                utf8 ? kQuadrants[bits] : (bits != 0 ? "#" : " ");
        }
    }
    // Each line of text in the row of its middle, from the column of its first glyph; an
    // inverted line's cells inverted as far as its glyphs reach.
    for (const GlassLine& line : reading.lines) {
        if (line.glyphs.empty()) {
            continue;
        }
        const int r = std::min(rows - 1, (line.y + kRows / 2) * rows / kH);
        const int first = line.glyphs.front().x * columns / kW;
        auto& row = grid[static_cast<size_t>(r)];
        // The selected row's bar: inverted cells across it.
        if (line.barTo > line.barFrom) {
            const int b0 = line.barFrom * columns / kW;
            const int b1 = std::min(columns, (line.barTo * columns + kW - 1) / kW);
            for (int c = b0; c < b1; ++c) {
                row[static_cast<size_t>(c)] = GlassTextCell{" ", true};
            }
        }
        // Which glyph each character of the text is (spaces take the glyph before them).
        std::vector<bool> inverted;
        size_t glyph = 0;
        for (char ch : line.text) {
            if (ch != ' ' && glyph < line.glyphs.size()) {
                inverted.push_back(line.glyphs[glyph++].inverted);
            } else {
                inverted.push_back(glyph > 0 && glyph < line.glyphs.size() &&
                                   line.glyphs[glyph - 1].inverted && line.glyphs[glyph].inverted);
            }
        }
        for (int c = first; c < first + static_cast<int>(line.text.size()) && c < columns; ++c) {
            const int i = c - first;
            GlassTextCell& cell = row[static_cast<size_t>(c)];
            {
                const auto ch = static_cast<unsigned char>(line.text[static_cast<size_t>(i)]);
                if (ch < 0x80 || !utf8) {
                    cell.text = std::string(1, ch < 0x80 ? static_cast<char>(ch) : '?');
                } else {
                    cell.text = {static_cast<char>(0xC0 | (ch >> 6)),
                                 static_cast<char>(0x80 | (ch & 0x3F))};
                }
            }
            cell.inverted = inverted[static_cast<size_t>(i)];
        }
    }
    return grid;
}

std::vector<std::string> GlassTextLines(const GlassTextGrid& grid) {
    std::vector<std::string> lines;
    for (const auto& row : grid) {
        std::string line;
        for (const GlassTextCell& cell : row) {
            line += cell.text;
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace sim
