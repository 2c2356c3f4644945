/*
 * Decides from plain strings whether a request may be served, and makes the secret it must carry.
 * ParseListen runs first and yields the numeric address that HostAllowed later compares with the
 * Host header. OriginAllowed then measures the browser's headers against that same Host, so it
 * means something only after HostAllowed has passed. Nothing is stored between calls.
 */
#include "sim/frontend/web/WebGuard.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace sim {

namespace {

bool IsIpv4(std::string_view text) {
    if (text.empty() || text.size() > 15) {
        return false;
    }
    in_addr a{};
    return inet_pton(AF_INET, std::string(text).c_str(), &a) == 1;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ParseListen(const std::string& text, WebListen* listen, std::string* error) {
    const size_t colon = text.rfind(':');
    if (!text.empty() && text[0] == '[') {
        *error =
            "wants an IPv4 address (the web server of this build has no IPv6), not '" + text + "'";
        return false;
    }
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        *error = "wants ADDR:PORT (127.0.0.1:8080, 0.0.0.0:8080), not '" + text + "'";
        return false;
    }
    std::string address = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (SameName(address, "localhost")) {
        address = "127.0.0.1";
    }
    if (!IsIpv4(address)) {
        *error = "wants an IPv4 address before the port, not '" + text.substr(0, colon) + "'";
        return false;
    }
    char* end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    // strtol would take leading blanks and a sign, so the first character must be a digit. The
    // colon check above ensures there is one. An overflowing number comes back as LONG_MAX and
    // fails the range test.
    if (!std::isdigit(static_cast<unsigned char>(port[0])) || *end != '\0' || p < 0 || p > 65535) {
        *error = "wants a port from 0 to 65535 (0: any free one), not '" + port + "'";
        return false;
    }
    listen->address = address;
    listen->port = static_cast<int>(p);
    return true;
}

bool IsLoopback(const std::string& address) {
    in_addr a{};
    return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

std::string NewToken() {
    uint8_t bytes[16];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked, so the loop goes on from where it stopped.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) {
            return {};
        }
        got += static_cast<size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (uint8_t b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

bool SameToken(std::string_view a, std::string_view b) {
    // Two empty strings do not match, so a request without a token fails here.
    if (a.size() != b.size() || a.empty()) {
        return false;
    }
    // Differences are gathered over the full length, so the time taken does not show where the
    // first wrong character is.
    unsigned diff = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    }
    return diff == 0;
}

bool HostAllowed(std::string_view host, const WebListen& listen, int port,
                 std::string_view machineName) {
    // NAME:PORT; a browser leaves the port out only for port 80.
    std::string_view name = host;
    int given = 80;
    if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        const std::string_view digits = host.substr(colon + 1);
        // Five digits give at most 99999, so the sum below cannot overflow an int.
        if (digits.empty() || digits.size() > 5) {
            return false;
        }
        given = 0;
        for (char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                return false;
            }
            given = given * 10 + (c - '0');
        }
    }
    if (given != port || name.empty()) {
        return false;
    }
    if (listen.address == "0.0.0.0") {
        return IsIpv4(name) || SameName(name, "localhost") ||
               (!machineName.empty() && SameName(name, machineName));
    }
    if (name == listen.address) {
        return true;
    }
    if (listen.address == "127.0.0.1") {
        return SameName(name, "localhost");
    }
    return !IsLoopback(listen.address) && !machineName.empty() && SameName(name, machineName);
}

bool OriginAllowed(const char* origin, const char* fetchSite, std::string_view host) {
    if (fetchSite != nullptr && std::string_view(fetchSite) != "same-origin" &&
        std::string_view(fetchSite) != "none") {
        return false;
    }
    if (origin == nullptr) {
        return true;
    }
    const std::string_view o(origin);
    return o.size() == host.size() + 7 && o.substr(0, 7) == "http://" &&
           SameName(o.substr(7), host);
}

} // namespace sim
