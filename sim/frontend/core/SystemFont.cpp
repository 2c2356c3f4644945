/*
 * Turns the font's built-in text source into a table of glyph bitmaps. The first call of
 * SystemFont() parses the whole text, and later calls return the same table.
 */
#include "sim/frontend/core/SystemFont.h"

#include "sim/frontend/core/SystemFontSource.h"

#include <sstream>
#include <string>

namespace sim {

namespace {

bool GlyphRow(const std::string& line) {
    return !line.empty() && line.find_first_not_of("#.") == std::string::npos;
}

// The text source: "char CODE" and then its rows of '#' and '.'; other lines are comments.
std::vector<FontGlyph> Parse(const char* source) {
    std::vector<FontGlyph> glyphs;
    std::istringstream in(source);
    std::string line;
    FontGlyph* open = nullptr;
    int row = 0;
    while (std::getline(in, line)) {
        if (line.rfind("char ", 0) == 0) {
            glyphs.push_back(
                FontGlyph{static_cast<unsigned char>(std::stoi(line.substr(5))), 0, {}});
            // push_back may move the glyphs, so the pointer is taken anew after each one.
            open = &glyphs.back();
            row = 0;
            continue;
        }
        // Rows before the first glyph or past the sixth are skipped, so rows[row] stays in range.
        if (open == nullptr || !GlyphRow(line) || row >= kSystemFontHeight) {
            continue;
        }
        open->width = static_cast<int>(line.size());
        for (int x = 0; x < open->width && x < 8; ++x) {
            if (line[static_cast<size_t>(x)] == '#') {
                // Column 0 is bit 0: the row "#.#" gives 5 and a width of 3.
                open->rows[row] |= static_cast<uint8_t>(1u << x);
            }
        }
        ++row;
    }
    return glyphs;
}

} // namespace

const std::vector<FontGlyph>& SystemFont() {
    static const std::vector<FontGlyph> font = Parse(SystemFontSource());
    return font;
}

} // namespace sim
