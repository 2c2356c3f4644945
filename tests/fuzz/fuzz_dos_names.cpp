// The DOS name rules without a board: any bytes as a path, a pattern and a name. They must never
// crash, and must keep their promises: a walked path holds no ".", ".." or empty component, case
// never changes what matches, a name without wildcards matches itself, upper case is stable, and
// a host name shows no longer than it is, ASCII as itself, and Latin-1 written as UTF-8 as the
// Latin-1 it was; the names of a folder are unique and fit a path.
#include "board/services/DosNames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace board::dos;

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The input is a path; split at its first NUL it is also a pattern and a name.
    size_t cut = input.find('\0');
    std::string_view pattern = input.substr(0, cut);
    std::string_view name = cut == std::string_view::npos ? "" : input.substr(cut + 1);

    if (std::optional<DosPath> p = ParsePath(input)) {
        Check(input.size() <= kMaxPath);
        Check(!p->drive || (*p->drive >= 0 && *p->drive < kDriveCount));
        for (const std::string& part : Walk({"BASE"}, p->parts)) {
            Check(!part.empty() && part != "." && part != "..");
            Check(part.find_first_of("\\/") == std::string::npos);
        }
    }

    bool match = PatternMatch(pattern, name);
    Check(PatternMatch(Upper(pattern), name) == match);
    Check(PatternMatch(pattern, Upper(name)) == match);
    if (pattern.find_first_of("*?") == std::string_view::npos) {
        Check(match == SameIgnoringCase(pattern, name));
    }
    Check(PatternMatch("*", name));
    Check(Upper(Upper(name)) == Upper(name));
    if (ValidNewName(name) && Representable(name)) {
        Check(name.find_first_of(std::string_view("\\:*?\"<>|\0", 9)) == std::string_view::npos);
    }
    const std::string shown = ShownName(name);
    Check(shown.size() <= name.size());
    if (Representable(name)) {
        Check(!shown.empty());
    }
    // The names of a folder holding the name, its upper-case form and the pattern: one each,
    // all different, none longer than a path holds.
    std::vector<std::string> hosts;
    const std::string upper = Upper(name);
    for (std::string_view h : {name, std::string_view(upper), pattern}) {
        if (Representable(h) && std::find(hosts.begin(), hosts.end(), h) == hosts.end()) {
            hosts.emplace_back(h);
        }
    }
    std::sort(hosts.begin(), hosts.end());
    const std::vector<std::string> unique = UniqueNames(hosts);
    Check(unique.size() == hosts.size());
    for (size_t i = 0; i < unique.size(); ++i) {
        Check(!unique[i].empty() && unique[i].size() <= kMaxPath - 3);
        for (size_t k = 0; k < i; ++k) {
            Check(unique[i] != unique[k]);
        }
    }
    std::string utf8;
    bool ascii = true;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        ascii = ascii && b < 0x80;
        if (b < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    Check(ShownName(utf8) == name);
    Check(!ascii || shown == name);

    std::string normal = NormalPath(input);
    Check(NormalPath(normal) == normal);
    return 0;
}
