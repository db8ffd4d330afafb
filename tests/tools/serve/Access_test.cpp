// Who may use the page: the listen address as --listen gives it, the Host a request may name,
// the token's comparison and its cookie.

#include "serve/Access.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using agent::serve::ListenAddress;

// A refused row's host and port are fillers: the loop turns to the next row before it reads them.
TEST(ServeAccess, ListenAddresses) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1:8765", true, "127.0.0.1", 8765},
        {"localhost:0", true, "localhost", 0},
        {"[::1]:8080", true, "::1", 8080},
        {"0.0.0.0:65535", true, "0.0.0.0", 65535},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {":8765", false, "", 0},
        {"8765", false, "", 0},
        {"::1:8765", false, "", 0},  // an IPv6 host needs its brackets
        {"[]:8765", false, "", 0},
        {"host name:1", false, "", 0},
        {"127.0.0.1:80 ", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto got = agent::serve::ParseListen(c.text, why);
        // An ASSERT, since an accepted row goes on to read through got, which must not be empty.
        ASSERT_EQ(got.has_value(), c.ok) << why;
        if (!c.ok) {
            EXPECT_NE(why.find("--listen"), std::string::npos) << why;
            continue;
        }
        EXPECT_EQ(got->host, c.host);
        EXPECT_EQ(got->port, c.port);
    }
}

TEST(ServeAccess, LoopbackHosts) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true}, {"127.1.2.3", true}, {"localhost", true}, {"::1", true},
        {"0.0.0.0", false},  {"192.168.1.2", false}, {"127.0.0.256", false}, {"127.0.0", false},
        {"127.0.0.1.example", false}, {"127.evil", false}, {"", false},
    };
    for (const auto& [host, loopback] : cases) EXPECT_EQ(agent::serve::IsLoopback(host), loopback) << host;
}

TEST(ServeAccess, HostHeaders) {
    // v4 keeps port 0, as --listen may give it; the port a header must name is the one passed
    // beside the address, 4242 in these rows.
    const ListenAddress v4{"127.0.0.1", 0}, v6{"::1", 8765};
    struct Case {
        const ListenAddress* listen;
        int port;
        const char* header;
        bool allowed;
    };
    const Case cases[] = {
        {&v4, 4242, "127.0.0.1:4242", true},
        {&v4, 4242, "localhost:4242", true},
        {&v4, 4242, "LOCALHOST:4242", true},
        {&v4, 4242, "127.0.0.1:4243", false},
        {&v4, 4242, "127.0.0.1", false},
        {&v4, 4242, "evil.example:4242", false},
        {&v4, 4242, "localhost.evil.example:4242", false},
        {&v4, 4242, "127.0.0.1:4242.evil", false},
        {&v4, 4242, "", false},
        {&v6, 8765, "[::1]:8765", true},
        {&v6, 8765, "::1:8765", false},
        {&v6, 8765, "localhost:8765", true},
    };
    for (const Case& c : cases) EXPECT_EQ(agent::serve::HostAllowed(c.header, *c.listen, c.port), c.allowed) << c.header;
}

TEST(ServeAccess, TheTokenMatchesOnlyWhole) {
    const std::string token = agent::serve::NewToken();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_NE(agent::serve::NewToken(), token);
    std::string flipped = token;
    // Differs from the token in its last character alone, so a comparison that stops early would
    // take it.
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    const std::pair<std::string, bool> cases[] = {
        {token, true}, {flipped, false}, {token.substr(0, 31), false}, {token + "0", false}, {"", false},
    };
    for (const auto& [given, same] : cases) EXPECT_EQ(agent::serve::SameSecret(given, token), same) << given;
    // Two empty texts are equal, yet refused: a token that was never set must not let in a request
    // that brings none.
    EXPECT_FALSE(agent::serve::SameSecret("", "")) << "no secret is no pass";
}

TEST(ServeAccess, CookieValues) {
    // The name must match whole: a longer name that ends or begins with zdz_token gives the same
    // empty text as a header without it.
    const std::tuple<const char*, const char*> cases[] = {
        {"zdz_token=abc", "abc"},
        {"a=1; zdz_token=abc; b=2", "abc"},
        {"xzdz_token=abc", ""},
        {"zdz_token_x=abc", ""},
        {"", ""},
        {"zdz_token=", ""},
    };
    for (const auto& [header, value] : cases) EXPECT_EQ(agent::serve::CookieValue(header, "zdz_token"), value) << header;
}

}  // namespace
