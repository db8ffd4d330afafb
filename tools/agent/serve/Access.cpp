#include "serve/Access.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <sys/random.h>

namespace agent::serve {

std::optional<ListenAddress> ParseListen(std::string_view text, std::string& why) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        why = "--listen takes HOST:PORT, not '" + std::string(text) + "'";
        return std::nullopt;
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos) {
        why = "--listen takes an IPv6 host in brackets ([::1]:8765), not '" + std::string(text) + "'";
        return std::nullopt;
    }
    int number = -1;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (host.empty() || port.empty() || error != std::errc() || end != port.data() + port.size() || number < 0 || number > 65535) {
        why = "--listen takes HOST:PORT with a port from 0 to 65535, not '" + std::string(text) + "'";
        return std::nullopt;
    }
    for (const char c : host) {
        const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
        if (!fits) {
            why = "--listen takes a host name or address, not '" + std::string(host) + "'";
            return std::nullopt;
        }
    }
    return ListenAddress{std::string(host), number};
}

bool IsLoopback(std::string_view host) {
    if (host == "localhost" || host == "::1") return true;
    // 127.0.0.0/8, written as four decimal numbers.
    if (host.substr(0, 4) != "127.") return false;
    int parts = 0;
    for (std::size_t at = 0; at <= host.size();) {
        const auto dot = std::min(host.find('.', at), host.size());
        int value = -1;
        const auto [end, error] = std::from_chars(host.data() + at, host.data() + dot, value);
        if (error != std::errc() || end != host.data() + dot || value < 0 || value > 255) return false;
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}

std::string HostPort(std::string_view host, int port) {
    const bool v6 = host.find(':') != std::string_view::npos;
    return (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + std::to_string(port);
}

namespace {

// ASCII letters in one case: host names are not case-sensitive.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

bool HostAllowed(std::string_view header, const ListenAddress& listen, int port) {
    const std::string given = Lower(header);
    return given == Lower(HostPort(listen.host, port)) || given == HostPort("localhost", port);
}

bool SameSecret(std::string_view given, std::string_view secret) {
    // Every byte of the secret is looked at whatever the given text holds, so the time taken
    // tells nothing of where they differ.
    unsigned char differ = given.size() == secret.size() ? 0 : 1;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        differ |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(secret[i]));
    }
    return differ == 0 && !secret.empty();
}

std::string NewToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

std::string CookieValue(std::string_view header, std::string_view name) {
    std::size_t at = 0;
    while (at < header.size()) {
        auto end = header.find(';', at);
        if (end == std::string_view::npos) end = header.size();
        std::string_view pair = header.substr(at, end - at);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
        at = end + 1;
    }
    return "";
}

}  // namespace agent::serve
