#include "serve/Connections.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

namespace agent::serve {

namespace {

// The local port of a connected TCP socket, or -1 for any other descriptor (a file, the
// listening socket, one not connected).
int ConnectedPort(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return -1;
    sockaddr_storage local{}, peer{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return -1;
    size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return -1;
    if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
    if (local.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
    return -1;
}

}  // namespace

int HangUpClients(int port) {
    int ended = 0;
    // The process's own descriptors; one closed (or opened) meanwhile is simply missed or
    // looked at as what it is now.
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        int fd = -1;
        const auto [last, parsed] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (parsed != std::errc() || last != name.data() + name.size()) continue;
        if (ConnectedPort(fd) == port && ::shutdown(fd, SHUT_RDWR) == 0) ++ended;
    }
    return ended;
}

}  // namespace agent::serve
