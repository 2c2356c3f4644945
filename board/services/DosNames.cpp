#include "DosNames.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace board::dos {

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        c = Upper(c);
    }
    return r;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::optional<int> DriveIndex(char letter) {
    letter = Upper(letter);
    if (letter < 'A' || letter > 'Z') {
        return std::nullopt;
    }
    return letter - 'A';
}

namespace {

// The code point of the UTF-8 sequence at s[i], its length in *n; -1 for no valid sequence
// (a stray continuation byte, a sequence cut short, an overlong form, a surrogate, or a code
// point past U+10FFFF).
long DecodeUtf8(std::string_view s, size_t i, size_t* n) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    if (c < 0x80) {
        *n = 1;
        return c;
    }
    size_t len;
    long cp;
    long least;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    if (i + len > s.size()) {
        return -1;
    }
    for (size_t k = 1; k < len; ++k) {
        if ((b(k) & 0xC0) != 0x80) {
            return -1;
        }
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return -1;
    }
    *n = len;
    return cp;
}

} // namespace

std::string ShownName(std::string_view hostName) {
    std::string shown;
    shown.reserve(hostName.size());
    for (size_t i = 0; i < hostName.size();) {
        size_t n = 0;
        const long cp = DecodeUtf8(hostName, i, &n);
        if (cp < 0) {
            return std::string(hostName); // not UTF-8: taken as Latin-1 bytes
        }
        shown += cp <= 0xFF ? static_cast<char>(cp) : kStandIn;
        i += n;
    }
    return shown;
}

bool Representable(std::string_view hostName) {
    if (hostName.empty()) {
        return false;
    }
    return hostName.find_first_of(std::string_view("\\:*?\0", 5)) == std::string_view::npos;
}

namespace {

// The longest extension a short name keeps (".MP3", ".M3U8"): a longer one is no extension.
constexpr size_t kMaxExtension = 8;

// The longest name a path can hold: a path has at most kMaxPath characters, "C:\" among them.
constexpr size_t kMaxShown = kMaxPath - 3;

// The name's start, "~n" and its extension, no longer than kMaxShown.
std::string ShortName(const std::string& shown, unsigned n) {
    const size_t dot = shown.rfind('.');
    std::string ext;
    std::string base = shown;
    if (dot != std::string::npos && dot > 0 && shown.size() - dot <= kMaxExtension) {
        ext = shown.substr(dot);
        base = shown.substr(0, dot);
    }
    const std::string tail = "~" + std::to_string(n) + ext;
    if (base.size() + tail.size() > kMaxShown) {
        base.resize(kMaxShown - tail.size());
    }
    return base + tail;
}

} // namespace

std::vector<std::string> UniqueNames(const std::vector<std::string>& hostNames) {
    std::vector<std::string> shown;
    shown.reserve(hostNames.size());
    std::map<std::string, size_t> count;
    for (const std::string& host : hostNames) {
        shown.push_back(Upper(ShownName(host)));
        ++count[shown.back()];
    }
    // Names that keep their shown form first; a short name never takes one of them.
    std::set<std::string> taken;
    std::vector<size_t> renamed;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (count[shown[i]] == 1 && shown[i].size() <= kMaxShown) {
            taken.insert(shown[i]);
        } else {
            renamed.push_back(i);
        }
    }
    std::vector<size_t> order(renamed);
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return hostNames[a] < hostNames[b]; });
    for (size_t i : order) {
        for (unsigned n = 1;; ++n) {
            std::string candidate = ShortName(shown[i], n);
            if (taken.insert(candidate).second) {
                shown[i] = std::move(candidate);
                break;
            }
        }
    }
    return shown;
}

bool ValidNewName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\"*?<>|:", c) != nullptr) {
            return false;
        }
    }
    return true;
}

namespace {

// Iterative '*' matching with one back-track point: each character of the name is passed at
// most once per star position, so the time stays bounded by the product of the lengths.
bool WildMatch(std::string_view p, std::string_view s) {
    size_t pi = 0, si = 0;
    size_t star = std::string_view::npos, resume = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            resume = si;
        } else if (pi < p.size() && (p[pi] == '?' || Upper(p[pi]) == Upper(s[si]))) {
            ++pi;
            ++si;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            si = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') {
        ++pi;
    }
    return pi == p.size();
}

} // namespace

bool PatternMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") {
        return true;
    }
    return WildMatch(pattern, name);
}

std::optional<DosPath> ParsePath(std::string_view path) {
    if (path.empty() || path.size() > kMaxPath) {
        return std::nullopt;
    }
    DosPath r;
    if (path.size() >= 2 && path[1] == ':') {
        r.drive = DriveIndex(path[0]);
        if (!r.drive) {
            return std::nullopt;
        }
        path.remove_prefix(2);
    }
    if (path.empty()) {
        return std::nullopt;
    }
    r.absolute = IsSeparator(path.front());
    r.trailingSeparator = IsSeparator(path.back());
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = i;
        while (j < path.size() && !IsSeparator(path[j])) {
            ++j;
        }
        std::string_view part = path.substr(i, j - i);
        if (!part.empty() && part != ".") {
            r.parts.emplace_back(part);
        }
        i = j + 1;
    }
    return r;
}

std::vector<std::string> Walk(std::vector<std::string> base,
                              const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        if (part == "..") {
            if (!base.empty()) {
                base.pop_back();
            }
        } else {
            base.push_back(part);
        }
    }
    return base;
}

std::string NormalPath(std::string_view path) {
    std::string r = Upper(path);
    std::replace(r.begin(), r.end(), '/', '\\');
    if (r.size() == 2 && r[1] == ':') {
        r += '\\';
    }
    while (r.size() > 3 && r.back() == '\\') {
        r.pop_back();
    }
    return r;
}

} // namespace board::dos
