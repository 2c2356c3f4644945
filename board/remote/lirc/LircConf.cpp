/*
 * Reads lircd.conf text into remote definitions, one line at a time. LoadLircConf checks and reads
 * the file, ParseLircConf cuts the text into lines, and Parser splits each into words and handles
 * them by the block it is in. The remote being read is the last element of the caller's vector,
 * and the handlers write straight into it. The first error ends the parse: its message goes back
 * through the error pointer and ParseLircConf empties the vector, so a half-read remote is not
 * handed out.
 */
#include "LircConf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace board {

namespace {

// The flags by name. SHIFT_ENC is the old name of RC5.
struct FlagName {
    const char* name;
    uint32_t flag;
};
// Several names may set the same bit: SPACE_FIRST and GOLDSTAR are read just as SPACE_ENC.
constexpr FlagName kFlags[] = {
    {"SPACE_ENC", kLircSpaceEnc},
    {"RC5", kLircRc5},
    {"SHIFT_ENC", kLircRc5},
    {"RC6", kLircRc6},
    {"RCMM", kLircRcmm},
    {"XMP", kLircXmp},
    {"REVERSE", kLircReverse},
    {"NO_HEAD_REP", kLircNoHeadRep},
    {"NO_FOOT_REP", kLircNoFootRep},
    {"CONST_LENGTH", kLircConstLength},
    {"RAW_CODES", kLircRawCodes},
    {"REPEAT_HEADER", kLircRepeatHeader},
    {"SERIAL", kLircSerial},
    {"GRUNDIG", kLircGrundig},
    {"BO", kLircBo},
    {"SPACE_FIRST", kLircSpaceEnc},
    {"GOLDSTAR", kLircSpaceEnc},
};

// Parameters a receiver uses and a sender does not.
constexpr const char* kIgnored[] = {
    "eps",         "aeps",       "ignore_mask",     "suppress_repeat",
    "frequency",   "duty_cycle", "manual_sort",     "driver",
    "serial_mode", "baud",       "min_code_repeat", "repeat_inverted"};

// The words are views into the line, so whatever outlives the text must be copied. A carriage
// return counts as a blank, which lets files with CRLF line ends parse. A # starts a comment only
// at the start of a word: KEY#1 stays one word.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            ++i;
        }
        out.push_back(line.substr(start, i - start));
    }
    return out;
}

} // namespace

// Makes text from a file fit to print: a tab becomes \x09, for example. The cut is made before the
// escaping, so the result can be up to four times kLircShownMax long, plus the note of the full
// size.
std::string LircShown(std::string_view text) {
    std::string out;
    const size_t whole = text.size();
    if (whole > kLircShownMax) {
        text = text.substr(0, kLircShownMax);
    }
    // The bytes must be unsigned: where char is signed, a byte from 0x80 up would be printed with
    // leading FFs.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (whole > kLircShownMax) {
        out += "... (" + std::to_string(whole) + " bytes)";
    }
    return out;
}

// Gives an empty string for a regular file, else the message for the user. The error code overload
// keeps status from throwing; a path that is not there falls through to the last return.
std::string NoRegularFile(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (std::filesystem::is_regular_file(st)) {
        return {};
    }
    if (std::filesystem::is_directory(st)) {
        return path + ": a folder, no file";
    }
    if (std::filesystem::exists(st)) {
        return path + ": no regular file (a device or a pipe)";
    }
    return path + ": no such file";
}

namespace {

// A number as C reads it: 0x hexadecimal, a leading 0 octal, else decimal.
bool Number(std::string_view token, uint64_t* value) {
    // strtoull accepts a minus and wraps the value, -1 becoming the largest 64-bit number, so a
    // leading sign is refused first.
    if (token.empty() || token.size() > 40 || token[0] == '-' || token[0] == '+') {
        return false;
    }
    const std::string text(token);
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success; an old value would make a
    // good number fail.
    errno = 0;
    *value = std::strtoull(text.c_str(), &end, 0);
    // The whole word must be used up: 12ab fails, and so does 08, where octal reading stops at the
    // 8.
    return errno == 0 && end != text.c_str() && *end == '\0';
}

// A state machine over the blocks: from outside into a remote, from there into codes or raw_codes
// and back, then outside again. Line must be called for the lines in order, then End once.
class Parser {
public:
    explicit Parser(std::vector<LircDefinition>* remotes) : remotes_(remotes) {}

    bool Line(std::string_view line, size_t number, std::string* error) {
        number_ = number;
        error_ = error;
        const std::vector<std::string_view> t = Tokens(line);
        if (t.empty()) {
            return true;
        }
        // This and the begin/end test come before the section switch, so they hold in every block;
        // a button in a codes block therefore cannot be named include, begin or end.
        if (t[0] == "include") {
            return Fail("include is not followed: give the definition's own file");
        }
        if (t[0] == "begin" || t[0] == "end") {
            return Block(t);
        }
        switch (section_) {
        case kOutside:
            return Fail("'" + std::string(t[0]) + "' outside a remote block");
        case kRemote:
            return Parameter(t);
        case kCodes:
            return Code(t);
        case kRawCodes:
            return RawLine(t);
        }
        return true;
    }

    // Catches what no single line can show: a block left open, or no remote at all. number_ still
    // holds the last line read, which is the one the first message names.
    bool End(std::string* error) {
        error_ = error;
        if (section_ != kOutside) {
            return Fail("the file ends inside a remote block");
        }
        if (remotes_->empty()) {
            *error = "no remote block (begin remote ... end remote)";
            return false;
        }
        return true;
    }

private:
    enum Section { kOutside, kRemote, kCodes, kRawCodes };

    // Returns false in every case, so that callers can write return Fail(...) or put it after ||.
    // The message may quote the file, hence LircShown.
    bool Fail(const std::string& why) {
        *error_ = "line " + std::to_string(number_) + ": " + LircShown(why);
        return false;
    }

    // Needs a remote to have been begun; the handlers that use it run only inside a remote block.
    LircDefinition& Current() { return remotes_->back(); }

    // Accepts a begin or end only in the section where it belongs and moves section_ along. What
    // matches no case, such as end remote inside codes, reaches the last line and fails.
    bool Block(const std::vector<std::string_view>& t) {
        if (t.size() != 2) {
            return Fail("'" + std::string(t[0]) + "' wants one word after it");
        }
        const bool begin = t[0] == "begin";
        const std::string_view what = t[1];
        if (begin && what == "remote" && section_ == kOutside) {
            if (remotes_->size() >= kLircMaxRemotes) {
                return Fail("more than " + std::to_string(kLircMaxRemotes) + " remotes");
            }
            remotes_->emplace_back();
            section_ = kRemote;
            return true;
        }
        if (!begin && what == "remote" && section_ == kRemote) {
            return FinishRemote();
        }
        if (begin && (what == "codes" || what == "raw_codes") && section_ == kRemote) {
            section_ = what == "codes" ? kCodes : kRawCodes;
            if (what == "raw_codes") {
                // The block itself marks the remote as raw, even if its flags line does not.
                Current().flags |= kLircRawCodes;
            }
            return true;
        }
        if (!begin && what == "codes" && section_ == kCodes) {
            section_ = kRemote;
            return true;
        }
        if (!begin && what == "raw_codes" && section_ == kRawCodes) {
            section_ = kRemote;
            return EndRaw();
        }
        return Fail("'" + std::string(t[0]) + " " + std::string(what) + "' out of place");
    }

    // These checks wait for the end of the block because parameters may come in any order:
    // toggle_bit may stand before the bit counts that limit it.
    bool FinishRemote() {
        LircDefinition& r = Current();
        section_ = kOutside;
        if (r.name.empty()) {
            return Fail("the remote has no name");
        }
        if (r.bits < 0 || r.preDataBits < 0 || r.postDataBits < 0 || r.TotalBits() > 64) {
            return Fail("pre_data_bits, bits and post_data_bits add up to more than 64");
        }
        // Each part is tested by itself: 7 and 9 bits would add up to an even 16 and are still
        // refused.
        if ((r.flags & kLircRcmm) != 0 &&
            (r.bits % 2 != 0 || r.preDataBits % 2 != 0 || r.postDataBits % 2 != 0)) {
            return Fail("an RC-MM remote sends its bits in pairs: odd bit counts");
        }
        if (r.toggleBit < 0 || r.toggleBit > r.TotalBits()) {
            return Fail("toggle_bit " + std::to_string(r.toggleBit) + " is beyond the " +
                        std::to_string(r.TotalBits()) + " bits sent");
        }
        return true;
    }

    bool Duration(std::string_view token, uint32_t* out) {
        uint64_t v = 0;
        // The limit is tested on the 64-bit value, before it is narrowed to 32 bits.
        if (!Number(token, &v) || v > kLircMaxDuration) {
            return Fail("'" + std::string(token) + "' is no duration (0 to " +
                        std::to_string(kLircMaxDuration) + " us)");
        }
        *out = static_cast<uint32_t>(v);
        return true;
    }

    // Finds the field a parameter names and writes it in place. Keys with rules of their own come
    // first, then the tables by kind of value, then the ignored names. A parameter given again
    // overwrites the earlier value, except flags, which add up.
    bool Parameter(const std::vector<std::string_view>& t) {
        LircDefinition& r = Current();
        const std::string_view key = t[0];
        const size_t values = t.size() - 1;
        // Must come first in each check below: t[1] and t[2] exist only once the number of values
        // is known.
        auto want = [&](size_t n) {
            return values == n || Fail("'" + std::string(key) + "' wants " + std::to_string(n) +
                                       (n == 1 ? " value" : " values"));
        };
        auto count = [&](int* out) {
            uint64_t v = 0;
            if (!want(1)) {
                return false;
            }
            if (!Number(t[1], &v) || v > 64) {
                return Fail("'" + std::string(key) + "' wants a count from 0 to 64");
            }
            *out = static_cast<int>(v);
            return true;
        };
        auto word = [&](uint64_t* out) {
            return want(1) &&
                   (Number(t[1], out) || Fail("'" + std::string(t[1]) + "' is no number"));
        };
        auto duration = [&](uint32_t* out) { return want(1) && Duration(t[1], out); };
        auto pair = [&](LircPair* out) {
            return want(2) && Duration(t[1], &out->pulse) && Duration(t[2], &out->space);
        };
        if (key == "name") {
            // Further words are dropped: name My Remote gives My.
            if (values < 1) {
                return want(1);
            }
            r.name = std::string(t[1]);
            return true;
        }
        if (key == "flags") {
            // The list must be one word: RC5|CONST_LENGTH is read, but blanks around the bar make
            // three words and fail.
            return want(1) && Flags(t[1]);
        }
        if (key == "bits") {
            return count(&r.bits);
        }
        if (key == "pre_data_bits") {
            return count(&r.preDataBits);
        }
        if (key == "post_data_bits") {
            return count(&r.postDataBits);
        }
        // Both names write the same field, so the later line in the file wins.
        if (key == "toggle_bit" || key == "repeat_bit") {
            return count(&r.toggleBit);
        }
        if (key == "min_repeat") {
            uint64_t v = 0;
            if (!word(&v)) {
                return false;
            }
            if (v > 20) {
                return Fail("min_repeat above 20");
            }
            r.minRepeat = static_cast<int>(v);
            return true;
        }
        // The tables are built at each call because they point into the current remote, which may
        // move when the vector grows.
        struct {
            const char* name;
            uint64_t* field;
        } const words[] = {{"pre_data", &r.preData},
                           {"post_data", &r.postData},
                           {"toggle_bit_mask", &r.toggleBitMask},
                           {"repeat_mask", &r.repeatMask},
                           {"rc6_mask", &r.rc6Mask}};
        for (const auto& w : words) {
            if (key == w.name) {
                return word(w.field);
            }
        }
        struct {
            const char* name;
            uint32_t* field;
        } const durations[] = {{"plead", &r.plead},
                               {"ptrail", &r.ptrail},
                               {"gap", &r.gap},
                               {"repeat_gap", &r.repeatGap}};
        for (const auto& d : durations) {
            if (key == d.name) {
                // A gap may be given twice (the second the gap after a repeat); the first counts.
                if (key == "gap" && values == 2) {
                    // The second value is not read, so it is not checked either.
                    return Duration(t[1], d.field);
                }
                return duration(d.field);
            }
        }
        // The first value is the pulse, the second the space: header 9000 4500 is a 9 ms pulse,
        // then a 4.5 ms space.
        struct {
            const char* name;
            LircPair* field;
        } const pairs[] = {{"header", &r.header}, {"one", &r.one},     {"zero", &r.zero},
                           {"two", &r.two},       {"three", &r.three}, {"pre", &r.pre},
                           {"post", &r.post},     {"foot", &r.foot},   {"repeat", &r.repeat}};
        for (const auto& p : pairs) {
            if (key == p.name) {
                return pair(p.field);
            }
        }
        for (const char* ignored : kIgnored) {
            if (key == ignored) {
                return true;
            }
        }
        // An unknown name is an error, so a misspelt timing is reported and not silently left at
        // its default.
        return Fail("unknown parameter '" + std::string(key) + "'");
    }

    // Takes one name per round: RC5|CONST_LENGTH gives RC5, then CONST_LENGTH, and then the rest
    // is empty. A bar at the very end is accepted, but two bars in a row give an empty name, which
    // is unknown.
    bool Flags(std::string_view text) {
        while (!text.empty()) {
            const size_t bar = text.find('|');
            const std::string_view name = text.substr(0, bar);
            text = bar == std::string_view::npos ? std::string_view() : text.substr(bar + 1);
            bool known = false;
            for (const FlagName& f : kFlags) {
                if (name == f.name) {
                    Current().flags |= f.flag;
                    known = true;
                }
            }
            if (!known) {
                return Fail("unknown flag '" + std::string(name) + "'");
            }
        }
        return true;
    }

    // Appends a button with code 0 and no durations; Code or RawLine fills in the one that
    // applies. Names are not compared, so a repeated one becomes a second entry.
    bool AddButton(std::string_view name) {
        LircDefinition& r = Current();
        if (r.buttons.size() >= kLircMaxButtons) {
            return Fail("more than " + std::to_string(kLircMaxButtons) + " buttons");
        }
        r.buttons.push_back(LircButton{std::string(name), 0, {}});
        return true;
    }

    bool Code(const std::vector<std::string_view>& t) {
        if (t.size() < 2) {
            return Fail("a button wants a name and a code");
        }
        if (t.size() > 2) {
            return Fail("the button " + std::string(t[0]) +
                        " has several codes (a sequence): one code a button");
        }
        uint64_t code = 0;
        if (!Number(t[1], &code)) {
            return Fail("'" + std::string(t[1]) + "' is no code");
        }
        if (!AddButton(t[0])) {
            return false;
        }
        Current().buttons.back().code = code;
        return true;
    }

    // A button's durations may run over several lines: a name line starts a button, and durations
    // after the name or on later lines are added to the last one.
    bool RawLine(const std::vector<std::string_view>& t) {
        size_t i = 0;
        if (t[0] == "name") {
            if (t.size() < 2) {
                return Fail("'name' wants the button's name");
            }
            // EndRaw must run before AddButton: it looks at the last button, and the new one is
            // still empty and would fail.
            if (!EndRaw() || !AddButton(t[1])) {
                return false;
            }
            i = 2;
        }
        if (i < t.size() && Current().buttons.empty()) {
            return Fail("durations before the first 'name'");
        }
        for (; i < t.size(); ++i) {
            std::vector<uint32_t>& raw = Current().buttons.back().raw;
            if (raw.size() >= kLircMaxRawDurations) {
                return Fail("more than " + std::to_string(kLircMaxRawDurations) +
                            " durations for one button");
            }
            uint32_t d = 0;
            if (!Duration(t[i], &d)) {
                return false;
            }
            raw.push_back(d);
        }
        return true;
    }

    // The raw button before a new one (or the section's end) must have a duration.
    bool EndRaw() {
        const LircDefinition& r = Current();
        // An empty list passes, as it must at the first name of a block.
        if (!r.buttons.empty() && r.buttons.back().raw.empty()) {
            return Fail("the raw button " + r.buttons.back().name + " has no durations");
        }
        return true;
    }

    std::vector<LircDefinition>* remotes_;
    Section section_ = kOutside;
    size_t number_ = 0;
    // Set anew by Line and End, for Fail to write to.
    std::string* error_ = nullptr;
};

} // namespace

bool LircDefinition::HasTimings() const {
    if (Raw()) {
        return !buttons.empty();
    }
    // A pair counts as given if either half is above 0, so an encoding without a pulse or without
    // a space in one bit still passes; 0 and 0 does not.
    return one.pulse + one.space > 0 && zero.pulse + zero.space > 0;
}

// The match is exact, case included, and the first of several equal names wins. The pointer leads
// into buttons and holds only until that vector changes.
const LircButton* LircDefinition::Find(std::string_view button) const {
    for (const LircButton& b : buttons) {
        if (b.name == button) {
            return &b;
        }
    }
    return nullptr;
}

bool ParseLircConf(std::string_view text, std::vector<LircDefinition>* remotes,
                   std::string* error) {
    remotes->clear();
    if (text.size() > kLircMaxFileBytes) {
        *error = "larger than " + std::to_string(kLircMaxFileBytes) + " bytes";
        return false;
    }
    Parser parser(remotes);
    size_t number = 0;
    // A last line without a newline is still parsed, and a newline at the very end adds no empty
    // line. Lines are numbered from 1.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!parser.Line(line, ++number, error)) {
            remotes->clear();
            return false;
        }
    }
    if (!parser.End(error)) {
        remotes->clear();
        return false;
    }
    return true;
}

bool LoadLircConf(const std::string& path, std::vector<LircDefinition>* remotes,
                  std::string* error) {
    std::error_code ec;
    // Checked before opening, since opening a pipe can block and a device may have no end.
    if (std::string why = NoRegularFile(path); !why.empty()) {
        *error = why;
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Tested before reading, so that a huge file is not loaded first; ParseLircConf tests again
    // for text that comes from elsewhere.
    if (ec || size > kLircMaxFileBytes) {
        *error = path + ": larger than " + std::to_string(kLircMaxFileBytes) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets the fail bit of text, not of in, so it goes on to the parser, which
    // reports that there is no remote block.
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    if (!ParseLircConf(text.str(), remotes, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

} // namespace board
