/*
 * Recognises a frame of alternating pulse and space durations and packs its content into a 32-bit
 * code. FirmwareCode tries bi-phase, then the long header, then the short one, and returns the
 * first match. A high bit of the code marks the decoder that matched, which ProtocolOfCode reads
 * back. The functions keep no state between calls.
 */
#include "LircProtocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace board {

namespace {

int64_t Us(Time t) {
    return t / kMicrosecond;
}

bool Near(int64_t d, int64_t want, int64_t tolerance) {
    // The tolerance itself is excluded. Around 889 and 1778 with 444, short runs from 446 to 1332
    // and long from 1335 to 2221, so no duration is both.
    return std::llabs(d - want) < tolerance;
}

// The firmware's bi-phase walk: 13 bits after the first half bit, every duration short or long.
std::optional<uint32_t> Rc5(const std::vector<Time>& light) {
    // state: short -> (emit, next), long -> (emit, next); emit -1: none, -2: reject.
    struct Step {
        int emit, next;
    };
    // The column is the current state. From the start state 3, two shorts pass through state 2 and
    // emit a 1, while one long emits a 0 and moves to state 1. States 0 and 2 reject a long.
    static constexpr Step kShort[4] = {{0, 1}, {-1, 0}, {1, 3}, {-1, 2}};
    static constexpr Step kLong[4] = {{-2, 0}, {1, 3}, {-2, 0}, {0, 1}};
    int state = 3, bit = 12;
    uint32_t data = 0;
    for (size_t i = 0; bit >= 0; ++i) {
        // Past the end the duration reads as 0, neither short nor long, so a frame that runs out
        // early is rejected and the loop ends.
        const int64_t d = i < light.size() ? Us(light[i]) : 0;
        const bool isShort = Near(d, 889, 444), isLong = Near(d, 1778, 444);
        if (!isShort && !isLong) {
            return std::nullopt;
        }
        const Step s = isShort ? kShort[state] : kLong[state];
        if (s.emit == -2) {
            return std::nullopt;
        }
        if (s.emit >= 0) {
            data |= static_cast<uint32_t>(s.emit) << bit;
            --bit;
        }
        state = s.next;
    }
    // Only the low 11 of the 13 bits are kept; the toggle in bit 11 is dropped, so alternate
    // presses give the same code.
    return 0x08000000u | (data & 0x7FF);
}

// 32 pulse-distance bits after the two header durations, least significant first.
bool PulseDistance(const std::vector<Time>& light, uint32_t* data) {
    // Two header durations and 32 pairs make 66; anything after them is ignored.
    if (light.size() < 2 + 64) {
        return false;
    }
    *data = 0;
    for (int i = 0; i < 32; ++i) {
        const int64_t mark = Us(light[2 + 2 * i]), space = Us(light[3 + 2 * i]);
        // The mark's limits are inclusive, 280 to 840, unlike those of the spaces, where 840
        // already fails.
        if (std::llabs(mark - 560) > 280) {
            return false;
        }
        if (Near(space, 1680, 280)) {
            *data |= uint32_t{1} << i;
        } else if (!Near(space, 560, 280)) {
            return false;
        }
    }
    return true;
}

uint32_t Byte(uint32_t data, int n) {
    return (data >> (8 * n)) & 0xFF;
}

std::optional<uint32_t> Nec(const std::vector<Time>& light) {
    uint32_t data = 0;
    // The last two bytes must be complements, such as 0x45 and 0xBA. The first two are not
    // compared, so both go into the code.
    if (light.size() >= 2 && std::llabs(Us(light[0]) - 8960) <= 280 &&
        Near(Us(light[1]), 4480, 280) && PulseDistance(light, &data) &&
        Byte(data, 2) == (~Byte(data, 3) & 0xFF)) {
        return 0x10000000u | Byte(data, 1) << 16 | Byte(data, 0) << 8 | Byte(data, 2);
    }
    return std::nullopt;
}

std::optional<uint32_t> ShortHeader(const std::vector<Time>& light) {
    uint32_t data = 0;
    if (light.size() >= 2 && std::llabs(Us(light[0]) - 4480) <= 280 &&
        std::llabs(Us(light[1]) - 4480) <= 280 && PulseDistance(light, &data)) {
        // No complement is checked here, and the first 16 bits received are left out of the code.
        return 0x40000000u | Byte(data, 3) << 8 | Byte(data, 2);
    }
    return std::nullopt;
}

} // namespace

std::optional<uint32_t> FirmwareCode(const std::vector<Time>& light) {
    if (std::optional<uint32_t> code = Rc5(light)) {
        return code;
    }
    if (std::optional<uint32_t> code = Nec(light)) {
        return code;
    }
    return ShortHeader(light);
}

DecodedProtocol ProtocolOfCode(uint32_t code) {
    // The test is sound because the payloads stay below these bits: at most 24 bits for NEC, 16
    // for the short header. A code with neither bit counts as short header.
    return (code & 0x08000000u) != 0   ? DecodedProtocol::kRc5
           : (code & 0x10000000u) != 0 ? DecodedProtocol::kNec
                                       : DecodedProtocol::kShortHeader;
}

std::optional<DecodedProtocol> FirmwareProtocol(const std::vector<Time>& light) {
    const std::optional<uint32_t> code = FirmwareCode(light);
    if (!code) {
        return std::nullopt;
    }
    return ProtocolOfCode(*code);
}

std::vector<Time> Stretched(const std::vector<Time>& light, Time stretch) {
    std::vector<Time> out = light;
    for (size_t i = 0; i < out.size(); i += 2) {
        // What a pulse gains its space loses: a stretch of 100 us turns 560 and 560 into 660 and
        // 460. The pair's total grows only when the space reaches 0, or when a last pulse has no
        // space after it.
        out[i] += stretch;
        if (i + 1 < out.size()) {
            out[i + 1] = std::max<Time>(out[i + 1] - stretch, 0);
        }
    }
    return out;
}

const char* ProtocolTitle(DecodedProtocol protocol) {
    switch (protocol) {
    case DecodedProtocol::kRc5:
        return "RC-5";
    case DecodedProtocol::kNec:
        return "NEC";
    case DecodedProtocol::kShortHeader:
        return "4.5 ms header";
    }
    return "?";
}

} // namespace board
