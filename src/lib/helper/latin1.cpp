#include "latin1.h"

void LAT1_Utf8Start(LAT1_UTF8& state) {
    state.code = 0;
    state.least = 0;
    state.need = 0;
}

char LAT1_FromCode(uint32_t code) {
    return code <= 0xFF ? (char)code : LAT1_STAND_IN;
}

// The first byte of a sequence: its character now (ASCII), or the start of a longer one; a byte
// that can start none (a stray continuation byte, 0xC0, 0xC1, 0xF5 and above) stands alone.
static int16_t StartSequence(LAT1_UTF8& state, uint8_t byte, char* out) {
    if (byte < 0x80) {
        out[0] = (char)byte;
        return 1;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
        state.code = byte & 0x1F;
        state.least = 0x80;
        state.need = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        state.code = byte & 0x0F;
        state.least = 0x800;
        state.need = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        state.code = byte & 0x07;
        state.least = 0x10000;
        state.need = 3;
    } else {
        out[0] = LAT1_STAND_IN;
        return 1;
    }
    return 0;
}

int16_t LAT1_Utf8Byte(LAT1_UTF8& state, uint8_t byte, char out[2]) {
    if (state.need == 0) {
        return StartSequence(state, byte, out);
    }
    if ((byte & 0xC0) != 0x80) {
        // The sequence broke off: it stands as one character, and the byte starts anew.
        state.need = 0;
        out[0] = LAT1_STAND_IN;
        return (int16_t)(1 + StartSequence(state, byte, out + 1));
    }
    state.code = (state.code << 6) | (byte & 0x3F);
    if (--state.need > 0) {
        return 0;
    }
    const bool valid = state.code >= state.least && state.code <= 0x10FFFF &&
                       !(state.code >= 0xD800 && state.code <= 0xDFFF);
    out[0] = valid ? LAT1_FromCode(state.code) : LAT1_STAND_IN;
    return 1;
}

bool LAT1_IsUtf8(const char* text) {
    LAT1_UTF8 state;
    LAT1_Utf8Start(state);
    bool beyondAscii = false;
    for (const char* p = text; *p != 0; p++) {
        const uint8_t byte = (uint8_t)*p;
        if (state.need == 0 && byte < 0x80) {
            continue;
        }
        // A valid sequence is taken byte by byte without a break; any stand-in for a broken
        // one shows the text is not UTF-8 (a stand-in for a valid character outside Latin-1
        // is fine).
        const uint8_t needBefore = state.need;
        char out[2];
        const int16_t n = LAT1_Utf8Byte(state, byte, out);
        if (n > 1 || (n == 1 && needBefore == 0)) {
            return false;
        }
        if (n == 1 && state.code < state.least) {
            return false;
        }
        if (n == 1 && (state.code > 0x10FFFF || (state.code >= 0xD800 && state.code <= 0xDFFF))) {
            return false;
        }
        beyondAscii = true;
    }
    return beyondAscii && state.need == 0;
}

void LAT1_FromUtf8(const char* text, char* out, size_t size) {
    if (size == 0) {
        return;
    }
    LAT1_UTF8 state;
    LAT1_Utf8Start(state);
    size_t n = 0;
    for (const char* p = text; *p != 0 && n < size - 1; p++) {
        char chars[2];
        const int16_t got = LAT1_Utf8Byte(state, (uint8_t)*p, chars);
        for (int16_t i = 0; i < got && n < size - 1; i++) {
            out[n++] = chars[i];
        }
    }
    if (state.need > 0 && n < size - 1) {
        out[n++] = LAT1_STAND_IN; // a sequence cut off by the end of the text
    }
    out[n] = 0;
}
