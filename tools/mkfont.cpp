// Builds the firmware's font file from its text source.
//
//   mkfont SOURCE.txt OUTPUT.fnt
//
// The source holds one block per character: "char CODE" and then rows of '#' (ink) and '.'
// (clear), all of one width; lines starting with '#' outside a block and blank lines are
// ignored. Codes must run consecutively. The output is the glyph count, the first code, and a
// record per glyph: width and height (16-bit little-endian) and the column bytes, band by band
// of 8 rows, bit 0 the top row of the band.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Glyph {
    int code = 0;
    int line = 0;
    std::vector<std::string> rows;
};

int Fail(const std::string& where, const std::string& what) {
    std::cerr << where << ": " << what << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mkfont SOURCE.txt OUTPUT.fnt\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        return Fail(argv[1], "cannot open");
    }
    std::vector<Glyph> glyphs;
    std::string text;
    int number = 0;
    bool inBlock = false;
    while (std::getline(in, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        std::string where = std::string(argv[1]) + ":" + std::to_string(number);
        if (text.rfind("char ", 0) == 0) {
            std::istringstream fields(text.substr(5));
            Glyph g;
            if (!(fields >> g.code) || g.code < 0 || g.code > 255) {
                return Fail(where, "bad character code");
            }
            g.line = number;
            glyphs.push_back(g);
            inBlock = true;
        } else if (text.empty()) {
            inBlock = false;
        } else if (inBlock) {
            if (text.find_first_not_of("#.") != std::string::npos) {
                return Fail(where, "a row holds only '#' and '.'");
            }
            glyphs.back().rows.push_back(text);
        } else if (text[0] != '#') {
            return Fail(where, "text outside a character block");
        }
    }
    if (glyphs.empty() || glyphs.size() > 255) {
        return Fail(argv[1], "a font holds 1 to 255 glyphs");
    }
    const size_t height = glyphs[0].rows.size();
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(glyphs.size()));
    out.push_back(static_cast<uint8_t>(glyphs[0].code));
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        std::string where = std::string(argv[1]) + ":" + std::to_string(g.line);
        if (g.code != glyphs[0].code + static_cast<int>(i)) {
            return Fail(where, "character codes must run consecutively");
        }
        if (g.rows.empty() || g.rows.size() != height) {
            return Fail(where, "every glyph has the height of the first");
        }
        const size_t width = g.rows[0].size();
        for (const std::string& row : g.rows) {
            if (row.size() != width || width == 0) {
                return Fail(where, "rows of a glyph have one width of at least 1");
            }
        }
        out.push_back(static_cast<uint8_t>(width));
        out.push_back(static_cast<uint8_t>(width >> 8));
        out.push_back(static_cast<uint8_t>(height));
        out.push_back(static_cast<uint8_t>(height >> 8));
        for (size_t band = 0; band < (height + 7) / 8; ++band) {
            for (size_t x = 0; x < width; ++x) {
                uint8_t byte = 0;
                for (size_t k = 0; k < 8 && band * 8 + k < height; ++k) {
                    if (g.rows[band * 8 + k][x] == '#') {
                        byte |= static_cast<uint8_t>(1u << k);
                    }
                }
                out.push_back(byte);
            }
        }
    }
    std::ofstream file(argv[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) {
        return Fail(argv[2], "cannot write");
    }
    return 0;
}
