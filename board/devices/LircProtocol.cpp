#include "LircProtocol.h"

#include <cstdint>
#include <cstdlib>

namespace board {

namespace {

int64_t Us(Time t) {
    return t / kMicrosecond;
}

bool Near(int64_t d, int64_t want, int64_t tolerance) {
    return std::llabs(d - want) < tolerance;
}

// The firmware's bi-phase walk: 13 bits after the first half bit, every duration short or long.
bool Rc5(const std::vector<Time>& light) {
    // state: short -> (emit, next), long -> (emit, next); emit -1: none, -2: reject.
    struct Step {
        int emit, next;
    };
    static constexpr Step kShort[4] = {{0, 1}, {-1, 0}, {1, 3}, {-1, 2}};
    static constexpr Step kLong[4] = {{-2, 0}, {1, 3}, {-2, 0}, {0, 1}};
    int state = 3, bit = 12;
    for (size_t i = 0; bit >= 0; ++i) {
        const int64_t d = i < light.size() ? Us(light[i]) : 0;
        const bool isShort = Near(d, 889, 444), isLong = Near(d, 1778, 444);
        if (!isShort && !isLong) {
            return false;
        }
        const Step s = isShort ? kShort[state] : kLong[state];
        if (s.emit == -2) {
            return false;
        }
        if (s.emit >= 0) {
            --bit;
        }
        state = s.next;
    }
    return true;
}

// 32 pulse-distance bits after the two header durations, least significant first.
bool PulseDistance(const std::vector<Time>& light, uint32_t* data) {
    if (light.size() < 2 + 64) {
        return false;
    }
    *data = 0;
    for (int i = 0; i < 32; ++i) {
        const int64_t mark = Us(light[2 + 2 * i]), space = Us(light[3 + 2 * i]);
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

bool Nec(const std::vector<Time>& light) {
    uint32_t data = 0;
    return light.size() >= 2 && std::llabs(Us(light[0]) - 8960) <= 280 &&
           Near(Us(light[1]), 4480, 280) && PulseDistance(light, &data) &&
           ((data >> 16) & 0xFF) == (~(data >> 24) & 0xFF);
}

bool ShortHeader(const std::vector<Time>& light) {
    uint32_t data = 0;
    return light.size() >= 2 && std::llabs(Us(light[0]) - 4480) <= 280 &&
           std::llabs(Us(light[1]) - 4480) <= 280 && PulseDistance(light, &data);
}

} // namespace

std::optional<DecodedProtocol> FirmwareProtocol(const std::vector<Time>& light) {
    if (Rc5(light)) {
        return DecodedProtocol::kRc5;
    }
    if (Nec(light)) {
        return DecodedProtocol::kNec;
    }
    if (ShortHeader(light)) {
        return DecodedProtocol::kShortHeader;
    }
    return std::nullopt;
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
