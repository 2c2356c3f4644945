#include "Mode2.h"

#include "LircConf.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace board {

namespace {

constexpr long kMaxValue = 16777215;
// Far more than the longest line of the longest capture allowed.
constexpr std::uintmax_t kMaxFileBytes = 32u << 20;

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

// A line shown in the error: printable ASCII as it is, anything else escaped, cut short.
std::string Shown(std::string_view line) {
    const std::string out = LircShown(line.substr(0, 40));
    return line.size() > 40 ? out + "..." : out;
}

} // namespace

bool ParseMode2Line(std::string_view raw, Mode2Line* out, std::string* error) {
    const std::string_view line = Trim(raw);
    *out = Mode2Line{};
    if (line.empty() || line[0] == '#' || StartsWith(line, "Using driver") ||
        StartsWith(line, "Using device") || StartsWith(line, "Trying device")) {
        return true;
    }
    const size_t gap = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, gap);
    const std::string_view value =
        gap == std::string_view::npos ? std::string_view() : Trim(line.substr(gap));
    if (word != "pulse" && word != "space" && word != "timeout") {
        *error = "'" + Shown(line) + "' is no pulse, space or timeout line";
        return false;
    }
    long us = 0;
    bool digits = !value.empty() && value.size() <= 8;
    for (char c : value) {
        digits = digits && std::isdigit(static_cast<unsigned char>(c));
    }
    if (digits) {
        us = std::stol(std::string(value));
    }
    if (!digits || us < 1 || us > kMaxValue) {
        *error = "'" + Shown(value) + "' is no duration (1 to 16777215 microseconds)";
        return false;
    }
    out->kind = word == "pulse"   ? Mode2Line::kPulse
                : word == "space" ? Mode2Line::kSpace
                                  : Mode2Line::kTimeout;
    out->length = us * kMicrosecond;
    return true;
}

bool ParseMode2(std::string_view text, std::vector<Time>* out, std::string* error) {
    out->clear();
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        Mode2Line sample;
        std::string why;
        if (!ParseMode2Line(raw, &sample, &why)) {
            *error = "line " + std::to_string(number) + ": " + why;
            out->clear();
            return false;
        }
        if (sample.kind == Mode2Line::kNothing) {
            continue;
        }
        const bool pulse = sample.kind == Mode2Line::kPulse;
        const Time t = sample.length;
        const bool isPulse = out->size() % 2 == 0; // what the next new duration would be
        if (out->empty() && !pulse) {
            continue; // the time before the first pulse
        }
        if (pulse == isPulse) {
            if (out->size() >= kMaxMode2Durations) {
                *error = "line " + std::to_string(number) + ": more than " +
                         std::to_string(kMaxMode2Durations) + " durations";
                out->clear();
                return false;
            }
            out->push_back(t);
        } else {
            out->back() += t;
        }
    }
    if (out->empty()) {
        *error = "no pulse in the capture";
        return false;
    }
    if (out->size() % 2 == 0) {
        out->pop_back(); // the light ends with the last pulse
    }
    return true;
}

bool LoadMode2(const std::string& path, std::vector<Time>* out, std::string* error) {
    std::error_code ec;
    if (std::string why = NoRegularFile(path); !why.empty()) {
        *error = why;
        return false;
    }
    if (std::filesystem::file_size(path, ec) > kMaxFileBytes) {
        *error = path + ": larger than any capture (over 32 MiB)";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = path + ": cannot be read";
        return false;
    }
    // Read no more than the limit whatever the size said: a file of the kernel's (/proc) says 0
    // and can go on for gigabytes.
    std::string text;
    char chunk[1 << 16];
    while (text.size() <= kMaxFileBytes && file.read(chunk, sizeof chunk).gcount() > 0) {
        text.append(chunk, static_cast<size_t>(file.gcount()));
    }
    if (text.size() > kMaxFileBytes) {
        *error = path + ": larger than any capture (over 32 MiB)";
        return false;
    }
    if (!ParseMode2(text, out, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

} // namespace board
