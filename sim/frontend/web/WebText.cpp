/*
 * Turns text and bytes into forms that fit in one line of an event. JsonString walks its input one
 * UTF-8 sequence at a time, with Utf8Length deciding what is copied whole and what is replaced;
 * Base64 stands alone.
 */
#include "sim/frontend/web/WebText.h"

#include <cstdio>

namespace sim {

namespace {

// The length of the valid UTF-8 sequence at s[at], or 0.
size_t Utf8Length(std::string_view s, size_t at) {
    // Unsigned, since a plain char may be negative from 0x80 up and would fail the range tests.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
    const unsigned char c = b(0);
    size_t n;
    char32_t cp;
    if (c < 0x80) {
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    // Checked before the following bytes are read, so a sequence cut off by the end of the text is
    // never read past it.
    if (at + n > s.size()) {
        return 0;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) {
            return 0;
        }
        // Each following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        cp = (cp << 6) | (b(i) & 0x3Fu);
    }
    // Indexed by length, the least code point that needs it. C0 AF decodes to 0x2F, below 0x80,
    // and is refused as overlong; surrogates are refused too.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

} // namespace

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (size_t at = 0; at < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[at]);
        const size_t n = Utf8Length(utf8, at);
        if (n == 0) {
            out += "\\ufffd";
            // Steps one byte only, so valid text after a bad byte survives. A trailing E2 82 gives
            // two replacements.
            ++at;
            continue;
        }
        if (n > 1) {
            out.append(utf8, at, n);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '/' && at > 0 && utf8[at - 1] == '<') {
            out += "\\/";
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
        at += n;
    }
    return out + "\"";
}

std::string Base64(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 because size() - 2 would wrap round for fewer than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v =
            (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        // One or two bytes are left, padded with zero bits: 4D gives TQ==, 4D 61 gives TWE=.
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (two ? uint32_t{bytes[i + 1]} << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += two ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace sim
