#include "Reports.h"

#include <cstdio>

namespace board {

Reports::Reports() {
    sink_ = [](const Report& r) {
        std::fprintf(stderr, "qarvo board: %s%s (at %.6f s)\n",
                     r.kind == Report::kNotModelled ? "not modelled: " : "", r.text.c_str(),
                     ToSeconds(r.time));
    };
}

bool Reports::Add(Time time, Report::Kind kind, std::string text) {
    if (kind == Report::kFault) {
        ++faultCount_;
        if (faults_.size() < kKept) {
            faults_.push_back(text);
            sink_(Report{time, kind, std::move(text)});
            return true;
        }
        if (!faultsCut_) {
            faultsCut_ = true;
            sink_(Report{time, kind, "further faults are counted, not shown"});
        }
        return false;
    }
    if (seen_.count(text) != 0) {
        return false;
    }
    if (notModelled_.size() < kKept) {
        seen_.insert(text);
        notModelled_.push_back(text);
        sink_(Report{time, kind, std::move(text)});
        return true;
    }
    if (!notModelledCut_) {
        notModelledCut_ = true;
        sink_(Report{time, kind, "further features not modelled are not shown"});
    }
    return false;
}

std::string Reports::Format(const char* format, va_list args) {
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) {
        return format;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        return std::string(small, static_cast<size_t>(n));
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<size_t>(n));
    return big;
}

} // namespace board
