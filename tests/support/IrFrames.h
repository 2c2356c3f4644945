// Infrared frames as the protocols publish them, as the durations (in microseconds) between the
// edges of a receiver's output: mark, space, mark, ..., from the frame's first edge to its last.
#pragma once

#include <cstdint>
#include <vector>

namespace irframes {

using Durations = std::vector<uint16_t>;

// Pulse-distance frames: header, 32 bits least significant first (560 us mark, 560 or 1690 us
// space), 560 us stop mark.
inline Durations PulseDistance(uint16_t mark, uint16_t space, uint32_t word) {
    Durations d = {mark, space};
    for (int bit = 0; bit < 32; ++bit) {
        d.push_back(560);
        d.push_back((word >> bit) & 1u ? 1690 : 560);
    }
    d.push_back(560);
    return d;
}

inline uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return b0 | (uint32_t(b1) << 8) | (uint32_t(b2) << 16) | (uint32_t(b3) << 24);
}

// NEC: 9 ms / 4.5 ms header; bytes address, ~address (or an extended address), command,
// ~command.
inline Durations Nec(uint32_t word) {
    return PulseDistance(9000, 4500, word);
}
inline Durations NecCommand(uint8_t address, uint8_t command) {
    return Nec(Word(address, uint8_t(~address), command, uint8_t(~command)));
}
// The repeat frame sent while a NEC button is held.
inline Durations NecRepeat() {
    return {9000, 2250, 560};
}

// The 4.5 ms / 4.5 ms header protocol: address twice, command, ~command.
inline Durations ShortHeader(uint32_t word) {
    return PulseDistance(4500, 4500, word);
}
inline Durations ShortCommand(uint8_t address, uint8_t command) {
    return ShortHeader(Word(address, address, command, uint8_t(~command)));
}

// RC-5: 14 bits of 2 x 889 us, most significant first: two start bits (1), toggle, 5 address
// bits, 6 command bits; a 1 is space then mark, a 0 mark then space. The first edge is the
// middle of the first start bit; a frame ending in a 0 has no edge after its last mark.
inline Durations Rc5(bool toggle, uint8_t address, uint8_t command) {
    uint32_t bits =
        (3u << 12) | (uint32_t(toggle) << 11) | (uint32_t(address & 31) << 6) | (command & 63);
    std::vector<bool> halves; // light in each half bit
    for (int i = 13; i >= 0; --i) {
        bool one = (bits >> i) & 1u;
        halves.push_back(!one);
        halves.push_back(one);
    }
    Durations d;
    size_t i = 1; // the first half of the first start bit is dark, as before the frame
    while (i < halves.size()) {
        size_t j = i;
        while (j < halves.size() && halves[j] == halves[i]) {
            ++j;
        }
        if (j == halves.size() && !halves[i]) {
            break; // the last space runs into the dark after the frame
        }
        d.push_back(uint16_t(889 * (j - i)));
        i = j;
    }
    return d;
}

// The list a decoder takes: the durations and a terminating 0.
inline Durations Terminated(Durations d) {
    d.push_back(0);
    return d;
}

} // namespace irframes
