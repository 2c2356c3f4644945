// The rules of DOS names, as the chip's file system and its BIOS apply them: pure functions of
// the text, with no drive, folder or board behind them (so they can be tested and fuzzed alone).
//
// - Case: names compare and report in upper case; only the ASCII letters a-z change, whatever the
//   host's locale (the chip has none), so a Latin-1 byte such as 0xF6 stays as it is.
// - Separators: `\` and `/` both separate components; "X:" in front names a drive, A: to Z:.
// - Wildcards: '*' matches any run of characters, '?' exactly one; "*.*" matches every name, with
//   or without a dot; comparison ignores case.
// - Host names: the firmware sees a host name in its own character set, Latin-1 (ShownName):
//   a name in UTF-8 with each character that Latin-1 has as that byte (ö as 0xF6) and kStandIn
//   for each one it has not; a name that is no valid UTF-8 as its bytes, each a Latin-1
//   character (as a card written on an old system holds it).
// - Unique names: in one folder, host names that would show alike (characters Latin-1 has not,
//   case), and a name longer than a path can hold (76 characters after "C:\"), each show by a
//   short name of their own, as a
//   FAT file system gives them: the shown name's start, '~' and a number, and its extension
//   (`__~1.MP3`, `__~2.MP3`), numbered in the order of the host names' bytes, so that the same
//   folder gives the same names in every listing and run (UniqueNames).
// - Name checks: a host name the firmware can reach holds none of \ : * ?; a new entry's name
//   is not ".", "..", empty, and holds no control character nor any of " * ? < > | :.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board::dos {

// The drive letters A: to Z:.
inline constexpr int kDriveCount = 26;
// The longest path, and the longest name of one entry (what a DOS_FIND holds).
inline constexpr size_t kMaxPath = 79;

char Upper(char c);
std::string Upper(std::string_view s);
bool SameIgnoringCase(std::string_view a, std::string_view b);
bool IsSeparator(char c);

// The drive index (0 for A:) of a letter in either case; nothing for any other character.
std::optional<int> DriveIndex(char letter);

// What the firmware sees for a character of a host name in UTF-8 that Latin-1 does not have:
// a character DOS names allow, with no meaning in a path or a pattern.
inline constexpr char kStandIn = '_';
// A host name as the firmware sees it (see above).
std::string ShownName(std::string_view hostName);

// Whether a host entry name can be named by a DOS path and reported by find first (by its
// unique name, which is no longer than kMaxPath).
bool Representable(std::string_view hostName);

// The names the host names of one folder show as, in their order: Upper(ShownName), unique
// (see above). The host names are those of one folder, without "." and "..", each once.
std::vector<std::string> UniqueNames(const std::vector<std::string>& hostNames);
// Whether the name may be given to a new file or folder entry.
bool ValidNewName(std::string_view name);

// Whether `name` matches the DOS wildcard pattern (time at most the product of the lengths).
bool PatternMatch(std::string_view pattern, std::string_view name);

// A DOS path taken apart, before any folder is looked up.
struct DosPath {
    std::optional<int> drive; // from an "X:" prefix
    bool absolute = false;    // starts with a separator (after the drive)
    // The components in order, "." dropped, ".." kept (it needs the folder it starts from).
    std::vector<std::string> parts;
    bool trailingSeparator = false; // the path ends in a separator: it names a folder
};
// Nothing for an empty path, one longer than kMaxPath, a drive prefix that is no letter, or
// a drive prefix with nothing after it.
std::optional<DosPath> ParsePath(std::string_view path);
// The components `parts` lead to from the folder `base` (components from the root); ".." at
// the root stays at the root.
std::vector<std::string> Walk(std::vector<std::string> base, const std::vector<std::string>& parts);

// A full DOS path as fault settings give it, normalised: upper case, backslashes, no trailing
// separator except at a drive's root ("C:" becomes "C:\").
std::string NormalPath(std::string_view path);

} // namespace board::dos
