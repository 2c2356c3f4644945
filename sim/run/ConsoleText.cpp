#include "sim/run/ConsoleText.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace sim {

std::string UserCodeset() {
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) {
        // A locale the system does not have: the C library falls back to plain ASCII as well.
        return "ANSI_X3.4-1968";
    }
    std::string codeset = nl_langinfo_l(CODESET, user);
    freelocale(user);
    return codeset;
}

Latin1Converter::Latin1Converter(const std::string& codeset) : utf8_(codeset == "UTF-8") {
    if (codeset == "ISO-8859-1") {
        return;
    }
    iconv_t cd = iconv_open((codeset + "//TRANSLIT").c_str(), "ISO-8859-1");
    if (cd != reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1))) {
        mode_ = kIconv;
        cd_ = cd;
    } else {
        mode_ = kAsciiOnly;
    }
}

Latin1Converter::~Latin1Converter() {
    if (mode_ == kIconv) {
        iconv_close(static_cast<iconv_t>(cd_));
    }
}

std::string Latin1Converter::Convert(std::string_view latin1) const {
    if (mode_ == kSame) {
        return std::string(latin1);
    }
    std::string out;
    if (mode_ == kAsciiOnly) {
        out.reserve(latin1.size());
        for (char c : latin1) {
            out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        }
        return out;
    }
    iconv_t cd = static_cast<iconv_t>(cd_);
    char* in = const_cast<char*>(latin1.data());
    size_t inLeft = latin1.size();
    char buffer[256];
    while (inLeft > 0) {
        char* to = buffer;
        size_t toLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &to, &toLeft);
        out.append(buffer, static_cast<size_t>(to - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // A character without a form in the target set, not even a transliteration.
            out += '?';
            ++in;
            --inLeft;
        }
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial shift state
    return out;
}

std::string EscapeBytes(std::string_view text, bool (*shown)(unsigned char)) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (shown(c)) {
            out += ch;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string VisibleControls(std::string_view latin1) {
    return EscapeBytes(latin1, [](unsigned char c) {
        return !((c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7F && c <= 0x9F));
    });
}

void CopyConsoleToStdio(board::Console& console, std::function<void(int error)> onClosed) {
    auto convert = std::make_shared<Latin1Converter>(UserCodeset());
    auto closed = std::make_shared<bool>(false);
    console.AddObserver([convert, closed, onClosed](const board::Console::Piece& p) {
        std::FILE* to = p.stream == board::Console::kErr ? stderr : stdout;
        const std::string text = convert->Convert(VisibleControls(p.text));
        errno = 0;
        const bool whole = std::fwrite(text.data(), 1, text.size(), to) == text.size();
        const bool flushed = std::fflush(to) == 0;
        if (to == stdout && !(whole && flushed) && !*closed) {
            *closed = true;
            const int error = errno;
            std::clearerr(stdout);
            if (onClosed) {
                onClosed(error);
            }
        }
    });
}

} // namespace sim
