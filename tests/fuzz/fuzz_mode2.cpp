// Whatever text a mode2 capture holds: the reader accepts it with pulse, space, ..., pulse, each
// from 1 us and no more than the lines could add up to, or refuses it with a message that holds
// only printable characters (the bad line is shown escaped).
#include "board/remote/lirc/Mode2.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<board::Time> timings;
    std::string error;
    if (board::ParseMode2(text, &timings, &error)) {
        Check(timings.size() % 2 == 1 && timings.size() <= board::kMaxMode2Durations);
        size_t lines = 1;
        for (char c : text) {
            lines += c == '\n';
        }
        for (board::Time t : timings) {
            Check(t >= board::kMicrosecond &&
                  t <= board::Time(lines) * 16777215 * board::kMicrosecond);
        }
    } else {
        Check(!error.empty() && timings.empty());
        for (char c : error) {
            Check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
        }
    }
    return 0;
}
