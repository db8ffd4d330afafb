#pragma once
// Who may use the page: the address it listens on, the Host a request names, the access token.
// Pure functions of text, apart from the token's random bytes.

#include <optional>
#include <string>
#include <string_view>

namespace agent::serve {

// HOST:PORT as --listen gives it ("127.0.0.1:8765", "[::1]:0", "localhost:8080").
struct ListenAddress {
    std::string host;  // without brackets: "::1"
    int port = 0;      // 0: any free port
};

// The address, or why it is none.
std::optional<ListenAddress> ParseListen(std::string_view text, std::string& why);

// Whether a host is this machine's loopback: 127.0.0.0/8, ::1, localhost.
bool IsLoopback(std::string_view host);

// "127.0.0.1:8765", "[::1]:8765": the host and port as a URL and a Host header write them.
std::string HostPort(std::string_view host, int port);

// Whether a request's Host header names the page: the listen address (host:port) or
// localhost:port. Any other name may be a site whose name was pointed at this address.
bool HostAllowed(std::string_view header, const ListenAddress& listen, int port);

// Whether two secrets are equal, in a time that depends only on their lengths.
bool SameSecret(std::string_view given, std::string_view secret);

// 32 hex digits from the system's random source; empty when it gave none.
std::string NewToken();

// The value of a cookie in a Cookie header ("a=1; zdz=TOKEN"); empty when absent.
std::string CookieValue(std::string_view header, std::string_view name);

}  // namespace agent::serve
