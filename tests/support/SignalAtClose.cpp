// A signal at a chosen moment, for one program, loaded into it with LD_PRELOAD: the first
// close of a file whose name holds ZDZ_SIGNAL_FILE raises signal ZDZ_SIGNAL_NUMBER in the
// program itself, just before the file is closed (an export's temporary file, written whole
// and about to take its place).

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string_view>
#include <unistd.h>

namespace {

std::atomic<bool> g_raised{false};

bool Watched(int fd) {
    const char* part = std::getenv("ZDZ_SIGNAL_FILE");
    if (!part || !*part) return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    return n > 0 && std::string_view(path, static_cast<std::size_t>(n)).find(part) != std::string_view::npos;
}

}  // namespace

extern "C" int close(int fd) {
    using Close = int (*)(int);
    static const auto real = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
    if (Watched(fd) && !g_raised.exchange(true))
        if (const char* number = std::getenv("ZDZ_SIGNAL_NUMBER")) ::raise(std::atoi(number));
    return real(fd);
}
