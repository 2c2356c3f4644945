// Who the web page's server answers: the Host and Origin a browser sends (a page of another site,
// a name of another site that its DNS turned to this machine), the --listen address, the token;
// and the event texts it writes.
#include "sim/frontend/web/WebGuard.h"
#include "sim/frontend/web/WebText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// HostAllowed compares the Host header with the listen address, the port in use (4242) and the
// machine's name ("jukebox"). A page whose DNS name was turned to this machine still sends that
// name, which is why unknown names are refused even where any address is listened on.
TEST(WebGuard, HostNamesTheServerItself) {
    // The port here is 0 throughout; the one a Host must match is passed separately, as when the
    // system picks a free port.
    const sim::WebListen loopback{"127.0.0.1", 0}, other{"127.0.0.2", 0};
    const sim::WebListen every{"0.0.0.0", 0}, lan{"192.0.2.7", 0};
    struct Case {
        const sim::WebListen& listen;
        const char* host;
        bool allowed;
    };
    // Names match in any letter case, but the port must match exactly, and a Host without one does
    // not match 4242.
    const Case cases[] = {
        {loopback, "127.0.0.1:4242", true},
        {loopback, "localhost:4242", true},
        {loopback, "LocalHost:4242", true},
        {loopback, "127.0.0.1:4243", false},        // another port: another server
        {loopback, "127.0.0.1", false},             // port 80
        {loopback, "attacker.example:4242", false}, // DNS rebinding
        {loopback, "jukebox:4242", false},          // the machine's name does not reach loopback
        {loopback, "127.0.0.1:04242x", false},
        {loopback, ":4242", false},
        {loopback, "", false},
        {other, "127.0.0.2:4242", true},
        {other, "localhost:4242", false}, // localhost is 127.0.0.1
        {every, "192.0.2.7:4242", true},
        {every, "localhost:4242", true},
        {every, "JUKEBOX:4242", true},
        {every, "attacker.example:4242", false},
        {lan, "192.0.2.7:4242", true},
        {lan, "jukebox:4242", true},
        {lan, "192.0.2.8:4242", false},
        {lan, "attacker.example:4242", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::HostAllowed(c.host, c.listen, 4242, "jukebox"), c.allowed)
            << c.host << " for " << c.listen.address;
    }
}

// OriginAllowed weighs two headers, and either can refuse the request. A null pointer stands for a
// header that was not sent, unlike the text "null", which browsers send for an origin they will
// not name.
TEST(WebGuard, OriginIsTheServersOwn) {
    struct Case {
        const char* origin;
        const char* site;
        bool allowed;
    };
    // Scheme, address and port all count, so https or port 4243 on the same address is foreign.
    // With no Origin, the site value alone decides: "none" passes, "same-site" does not.
    const Case cases[] = {
        {nullptr, nullptr, true}, // an address typed in, or a program that is no browser
        {"http://127.0.0.1:4242", "same-origin", true},
        {nullptr, "none", true},
        {"http://127.0.0.1:4242", nullptr, true},
        {"http://127.0.0.1:4243", nullptr, false},
        {"https://127.0.0.1:4242", nullptr, false},
        {"http://attacker.example", "cross-site", false},
        {"null", nullptr, false},
        {nullptr, "same-site", false}, // another port of this machine is another origin
        {nullptr, "cross-site", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::OriginAllowed(c.origin, c.site, "127.0.0.1:4242"), c.allowed)
            << (c.origin ? c.origin : "(no origin)") << " / " << (c.site ? c.site : "(no site)");
    }
}

TEST(WebGuard, ListenAddresses) {
    struct Case {
        const char* text;
        const char* address; // null: refused
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080},
        {"localhost:0", "127.0.0.1", 0},
        {"0.0.0.0:80", "0.0.0.0", 80},
        {"192.0.2.7:65535", "192.0.2.7", 65535},
        {"127.0.0.1:65536", nullptr, 0},
        {"127.0.0.1:-1", nullptr, 0},
        {"127.0.0.1:", nullptr, 0},
        {"8080", nullptr, 0},
        {":8080", nullptr, 0},
        {"jukebox.example:8080", nullptr, 0},
        {"[::1]:8080", nullptr, 0},
        {"127.0.0.1:80x", nullptr, 0},
        {"1.2.3:80", nullptr, 0},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so that an error left by an earlier one cannot pass for this one's.
        sim::WebListen listen;
        std::string error;
        const bool ok = sim::ParseListen(c.text, &listen, &error);
        EXPECT_EQ(ok, c.address != nullptr) << c.text << ": " << error;
        // A wrongly accepted text has already failed above, but the test runs on; the second
        // condition keeps the null address out of the string comparison.
        if (ok && c.address != nullptr) {
            EXPECT_EQ(listen.address, c.address) << c.text;
            EXPECT_EQ(listen.port, c.port) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

TEST(WebGuard, TokensAreFreshAndComparedWhole) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const std::string token = sim::NewToken();
        // Stops the test here on a wrong length, since the cuts at 31 below count on 32
        // characters.
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        // The set's insert reports false for a token seen before.
        EXPECT_TRUE(seen.insert(token).second) << token;
    }
    const std::string t = *seen.begin();
    EXPECT_TRUE(sim::SameToken(t, t));
    EXPECT_FALSE(sim::SameToken(t, t.substr(0, 31)));
    // An x is no hex digit, so the changed last character differs whatever token was drawn.
    EXPECT_FALSE(sim::SameToken(t.substr(0, 31) + "x", t));
    // Two empty strings are equal yet refused, so an empty token never grants access.
    EXPECT_FALSE(sim::SameToken("", ""));
}

TEST(WebText, JsonStringsCarryAnyConsoleText) {
    struct Case {
        std::string text, json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
        {"tab\tline\n\x1b[2J", "\"tab\\u0009line\\u000a\\u001b[2J\""},
        {"</script><b>", "\"<\\/script><b>\""},
        {"ge\xC3\xB6"
         "ffnet",
         "\"ge\xC3\xB6"
         "ffnet\""}, // UTF-8 passes
        {"ge\xF6"
         "ffnet",
         "\"ge\\ufffdffnet\""},                        // a stray byte does not
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""}, // nor a surrogate
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},            // nor an overlong form
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::JsonString(c.text), c.json) << c.text;
    }
}

TEST(WebText, Base64) {
    // Prefixes of one, two and three bytes give two, one and no padding signs. The last two bytes
    // reach the "/" of the standard alphabet (FF starts with six set bits, 63) and show that a
    // zero byte is encoded as data.
    const std::vector<uint8_t> bytes = {'M', 'a', 'n', 0xFF, 0x00};
    EXPECT_EQ(sim::Base64({}), "");
    EXPECT_EQ(sim::Base64({bytes.begin(), bytes.begin() + 1}), "TQ==");
    EXPECT_EQ(sim::Base64({bytes.begin(), bytes.begin() + 2}), "TWE=");
    EXPECT_EQ(sim::Base64({bytes.begin(), bytes.begin() + 3}), "TWFu");
    EXPECT_EQ(sim::Base64(bytes), "TWFu/wA=");
}
