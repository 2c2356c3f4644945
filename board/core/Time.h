// Virtual time of the board: nanoseconds since power-on.
#pragma once

#include <cstdint>

namespace board {

using Time = int64_t;

constexpr Time kNanosecond = 1;
constexpr Time kMicrosecond = 1000;
constexpr Time kMillisecond = 1000 * kMicrosecond;
constexpr Time kSecond = 1000 * kMillisecond;
constexpr Time kNever = INT64_MAX;

constexpr Time Seconds(double s) {
    return static_cast<Time>(s * kSecond + 0.5);
}
constexpr double ToSeconds(Time t) {
    return static_cast<double>(t) / kSecond;
}

} // namespace board
