// The firmware's console text for the user's terminal. The firmware writes Latin-1 (its
// messages carry bytes like 0xF6 for "ö"); a terminal shows text in its locale's character
// set. The conversion is the C library's (iconv); a character the target set lacks becomes
// its transliteration or '?'. The --console file keeps the bytes as written, unconverted and
// unfiltered.
#pragma once

#include "board/core/Console.h"

#include <functional>
#include <string>
#include <string_view>

namespace sim {

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), as the C library names it
// ("UTF-8", "ANSI_X3.4-1968", "ISO-8859-1"); the program's own locale is left as it is, so that
// the firmware's formatting and character classes stay those of the C locale.
std::string UserCodeset();

class Latin1Converter {
public:
    explicit Latin1Converter(const std::string& codeset);
    ~Latin1Converter();
    Latin1Converter(const Latin1Converter&) = delete;
    Latin1Converter& operator=(const Latin1Converter&) = delete;

    std::string Convert(std::string_view latin1) const;
    bool Utf8() const { return utf8_; }

private:
    // The firmware's own set passes unchanged; a set iconv does not know keeps ASCII and
    // shows the rest as '?'.
    enum Mode { kSame, kIconv, kAsciiOnly } mode_ = kSame;
    void* cd_ = nullptr; // the iconv_t with kIconv
    bool utf8_ = false;
};

// The text with every byte that shown() refuses written as "\xHH".
std::string EscapeBytes(std::string_view text, bool (*shown)(unsigned char));
// The firmware's text made safe to show: C0 controls other than line feed and tab, DEL and the
// C1 controls (0x80 to 0x9F in Latin-1) become visible escapes ("\x1B"), so that a file name or
// a tag that carries an escape sequence cannot move the cursor, recolour or retitle the user's
// terminal. The result is still Latin-1, for Convert.
std::string VisibleControls(std::string_view latin1);

// Writes each console piece, with its controls made visible and converted to the user's character
// set, to standard output or standard error as the firmware writes it.
// onClosed is told once, with the host's error number, when standard output can no longer be
// written (a pipe whose reader went away).
void CopyConsoleToStdio(board::Console& console, std::function<void(int error)> onClosed = {});

} // namespace sim
