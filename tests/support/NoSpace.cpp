// A full disk for one program, loaded into it with LD_PRELOAD: once ZDZ_NOSPACE_AFTER writes
// have gone to the files whose names start with ZDZ_NOSPACE_FILE (in any directory), or to any
// file in the folder ZDZ_NOSPACE_DIR (a full path), every further write to them fails with
// ENOSPC, as the file system answers when the disk is full.
// The first refused write creates the file ZDZ_NOSPACE_MARK, so that a test knows the fault
// came (a run that writes less than ZDZ_NOSPACE_AFTER times never meets it).

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::atomic<long> g_writes{0};

bool Watched(int fd) {
    const char* prefix = std::getenv("ZDZ_NOSPACE_FILE");
    const char* dir = std::getenv("ZDZ_NOSPACE_DIR");
    const bool byName = prefix && *prefix, byDir = dir && *dir;
    if (!byName && !byDir) return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    const std::string_view file(path, static_cast<std::size_t>(n));
    const auto slash = file.rfind('/');
    if (byDir && slash != std::string_view::npos && file.substr(0, slash) == dir) return true;
    return byName && file.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with(prefix);
}

// True when this write to fd is to fail: the disk is full from the given write on.
bool Full(int fd) {
    if (!Watched(fd)) return false;
    const char* after = std::getenv("ZDZ_NOSPACE_AFTER");
    if (!after || g_writes.fetch_add(1) < std::atol(after)) return false;
    if (const char* mark = std::getenv("ZDZ_NOSPACE_MARK"); mark && *mark) {
        const int m = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (m >= 0) ::close(m);
    }
    errno = ENOSPC;
    return true;
}

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    return Full(fd) ? -1 : next(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return Full(fd) ? -1 : next(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    return Full(fd) ? -1 : next(fd, buf, n, at);
}

}  // extern "C"
