// Remote definitions in the lircd.conf text format: the timing of a remote's frames and the
// code of each of its buttons, as the LIRC remote database holds them and irrecord writes them.
//
// Read: `begin remote` ... `end remote` blocks with their parameters (name, bits, flags, header,
// one, zero, two, three, plead, ptrail, foot, pre, post, pre_data(_bits), post_data(_bits), gap,
// repeat_gap, repeat, min_repeat, toggle_bit, repeat_bit, toggle_bit_mask, repeat_mask,
// rc6_mask), a `begin codes` section (button name and its code: 0x hexadecimal or decimal) or a
// `begin raw_codes` section (`name BUTTON` and the button's durations, pulse first). Lines whose
// first non-blank character is `#` are comments. Parameters that only matter to a receiver
// (eps, aeps, ignore_mask, suppress_repeat, frequency, duty_cycle, manual_sort, driver,
// serial_mode, ...) are taken and ignored.
// Refused: an `include` line (no file is read but the one given), codes wider than 64 bits in
// all, durations above 16777215 us, and files or sections beyond the limits below. A definition
// without any timing (the codes of a receiver that decodes by itself) parses, and says so
// through HasTimings().
// Left out: what only a receiver uses (the parameters taken and ignored above, so eps and aeps
// widen no tolerance), a button line of several codes (a sequence sent one after the other:
// refused, one code a button), and the checks of LIRC's own tools: a definition is taken as
// written, however odd its timings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace board {

inline constexpr uint32_t kLircMaxDuration = 16777215;
inline constexpr size_t kLircMaxFileBytes = 4u << 20;
inline constexpr size_t kLircMaxButtons = 4096;
inline constexpr size_t kLircMaxRawDurations = 1024;
inline constexpr size_t kLircMaxRemotes = 64;

// The flags of a definition, one bit each.
enum LircFlag : uint32_t {
    kLircSpaceEnc = 1u << 0,
    kLircRc5 = 1u << 1, // also SHIFT_ENC
    kLircRc6 = 1u << 2,
    kLircRcmm = 1u << 3,
    kLircXmp = 1u << 4,
    kLircReverse = 1u << 5,
    kLircNoHeadRep = 1u << 6,
    kLircNoFootRep = 1u << 7,
    kLircConstLength = 1u << 8,
    kLircRawCodes = 1u << 9,
    kLircRepeatHeader = 1u << 10,
    kLircSerial = 1u << 11,
    kLircGrundig = 1u << 12,
    kLircBo = 1u << 13,
};

struct LircPair {
    uint32_t pulse = 0;
    uint32_t space = 0;
    bool Empty() const { return pulse == 0 && space == 0; }
};

struct LircButton {
    std::string name;
    uint64_t code = 0;
    // A raw button's durations (pulse, space, ..., in microseconds).
    std::vector<uint32_t> raw;
};

struct LircDefinition {
    std::string name;
    uint32_t flags = 0;
    int bits = 0, preDataBits = 0, postDataBits = 0;
    uint64_t preData = 0, postData = 0;
    LircPair header, one, zero, two, three, pre, post, foot, repeat;
    uint32_t plead = 0, ptrail = 0, gap = 0, repeatGap = 0;
    int minRepeat = 0;
    // toggle_bit / repeat_bit N (counted from 1 at the first bit sent) or toggle_bit_mask.
    int toggleBit = 0;
    uint64_t toggleBitMask = 0, repeatMask = 0, rc6Mask = 0;
    std::vector<LircButton> buttons;

    bool Raw() const { return (flags & kLircRawCodes) != 0; }
    int TotalBits() const { return preDataBits + bits + postDataBits; }
    // Whether the definition says how its frames look (bit timings or raw durations).
    bool HasTimings() const;
    // The button of that name (exactly as written; the first of a name given twice), or null.
    const LircButton* Find(std::string_view button) const;
};

// Parses every remote block of a file's text; on error returns false with "line N: ..." in
// *error. A text without any remote block is an error.
bool ParseLircConf(std::string_view text, std::vector<LircDefinition>* remotes, std::string* error);
// Text from a definition as messages show it: bytes outside printable ASCII as \xNN; a text
// longer than kLircShownMax bytes is cut there, with its length said ("...", N bytes).
inline constexpr size_t kLircShownMax = 64;
std::string LircShown(std::string_view text);
// Why a path given for a file cannot be read as one: "PATH: no such file", "PATH: a folder, no
// file", "PATH: no regular file (a device or a pipe)"; empty for a regular file.
std::string NoRegularFile(const std::string& path);

// Reads and parses a file; the error names the file.
bool LoadLircConf(const std::string& path, std::vector<LircDefinition>* remotes,
                  std::string* error);

} // namespace board
