// Who may use the web page's server: the rules every request passes before it is served, kept
// apart from the server so that they can be checked on their own.
//
//   - The secret: a random token (128 bits from the kernel's generator) made at every start and
//     printed in the page's address; it is never written to a file. Every request carries it: a
//     page, its script and its event stream in the query (?token=), a button press in the
//     X-Qarvo-Token header, which a page of another site cannot set without asking first (a
//     pre-flight request, which is refused). Compared in constant time.
//   - The Host header names this server: the address it listens on (or "localhost" for
//     127.0.0.1; an IPv4 address or this machine's name when it listens on every address), and
//     its port. A name of another site that its DNS turned to this machine's address (DNS
//     rebinding) is refused, so a page of that site cannot read or press anything.
//   - An Origin header, where a browser sends one, is this server's own ("http://" and the Host).
//     So is Sec-Fetch-Site, where it is sent: "same-origin", or "none" for an address typed in.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// Where the server listens: an IPv4 address (or "localhost") and a port (0: one the system
// picks).
struct WebListen {
    std::string address = "127.0.0.1";
    int port = 0;
};

// "ADDR:PORT" into *listen; false with the reason in *error.
bool ParseListen(const std::string& text, WebListen* listen, std::string* error);
bool IsLoopback(const std::string& address);

// 32 hexadecimal digits from getrandom(2); empty if the kernel gave none (the server then does
// not start).
std::string NewToken();
bool SameToken(std::string_view a, std::string_view b);

// Whether a Host header names the server listening at `listen` on `port` (the port it got),
// on a machine of that name.
bool HostAllowed(std::string_view host, const WebListen& listen, int port,
                 std::string_view machineName);
// Whether the Origin and Sec-Fetch-Site headers (null when absent) allow a request whose Host
// passed HostAllowed.
bool OriginAllowed(const char* origin, const char* fetchSite, std::string_view host);

} // namespace sim
