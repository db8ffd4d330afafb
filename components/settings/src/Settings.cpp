/*
 * Reads the program's settings from environment variables and merges them with a link description
 * that a caller may have stored earlier. The stored link sits behind a mutex; each request takes a
 * copy of it and fills its unset fields from the environment, so stored values win and a changed
 * variable shows at the next call. The data directory is likewise worked out anew on each request,
 * and handed out only once it exists and has passed the privacy check.
 */
#include "settings/Settings.h"

#include "files/PrivateFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace settings {

// A variable set to nothing counts as unset. The text is copied because a later change to the
// environment may invalidate the pointer getenv returns.
std::optional<std::string> Get(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string GetOr(const char* name, const std::string& fallback) { return Get(name).value_or(fallback); }

namespace {

std::optional<long> ParseWhole(const std::string& text) {
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be used up: "250" gives 250, while "250ms" stops at 'm' and gives
    // nothing.
    if (errno || !end || end == text.c_str() || *end) return std::nullopt;
    return value;
}

}  // namespace

long GetNumber(const char* name, long fallback) {
    const auto text = Get(name);
    if (!text) return fallback;
    return ParseWhole(*text).value_or(fallback);
}

// Unlike GetNumber, malformed text throws here; CCurrentPhone::Identify turns
// std::invalid_argument into a settings error, so the exception type matters.
std::optional<long> GetNumberChecked(const char* name) {
    const auto text = Get(name);
    if (!text) return std::nullopt;
    const auto value = ParseWhole(*text);
    if (!value) throw std::invalid_argument(std::string(name) + " is \"" + *text + "\", not a whole number");
    return value;
}

bool IsLineSpeed(long baud) {
    for (const long speed : {9600L, 19200L, 38400L, 57600L, 115200L, 230400L, 460800L, 921600L})
        if (baud == speed) return true;
    return false;
}

Link LinkFromEnvironment(Link link) {
    if (!link.port) link.port = Get("ZEDUDUZA_PORT");
    if (!link.baud) link.baud = GetNumberChecked("ZEDUDUZA_BAUD");
    if (!link.timeoutMs) link.timeoutMs = GetNumberChecked("ZEDUDUZA_TIMEOUT_MS");
    if (!link.startTimeoutMs) link.startTimeoutMs = GetNumberChecked("ZEDUDUZA_START_TIMEOUT_MS");
    if (!link.trace) link.trace = Get("ZEDUDUZA_TRACE");
    if (!link.model) link.model = Get("ZEDUDUZA_MODEL");
    if (!link.serial) link.serial = Get("ZEDUDUZA_SERIAL");
    // Checked after the merge, so stored values are covered too. Zero passes, as does an unset
    // timeout.
    if (link.timeoutMs.value_or(0) < 0) throw std::invalid_argument("ZEDUDUZA_TIMEOUT_MS must not be negative");
    if (link.StartTimeoutMs() <= 0) throw std::invalid_argument("ZEDUDUZA_START_TIMEOUT_MS must be positive");
    return link;
}

namespace {

std::mutex g_linkLock;
std::optional<Link> g_given;

}  // namespace

void UseLink(std::optional<Link> given) {
    const std::lock_guard guard(g_linkLock);
    g_given = std::move(given);
}

std::optional<Link> GivenLink() {
    const std::lock_guard guard(g_linkLock);
    return g_given;
}

Link CurrentLink() { return LinkFromEnvironment(GivenLink().value_or(Link{})); }

std::optional<std::string> Port() {
    const auto given = GivenLink();
    // Does not go through CurrentLink, so a malformed baud or timeout variable cannot make this
    // throw.
    return given && given->port ? given->Device() : Get("ZEDUDUZA_PORT");
}

std::string DataDirectory() {
    std::string dir;
    if (auto d = Get("ZEDUDUZA_DATA")) dir = *d;
    else if (auto x = Get("XDG_DATA_HOME")) dir = *x + "/zeduduza";
    else if (auto h = Get("HOME")) dir = *h + "/.local/share/zeduduza";
    else throw std::runtime_error("no data directory: set ZEDUDUZA_DATA (the agent's --data), XDG_DATA_HOME or HOME");
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The database library finds the directory once per process; here it is made every time it
    // is asked for, so that a directory removed meanwhile is made again.
    try {
        files::MakeDirectories(dir);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot use the data directory " + dir + ": " + e.what());
    }
    // Whoever else may write in it could replace the tables or link them elsewhere.
    if (const std::string why = files::UnfitDirectory(dir); !why.empty())
        throw std::runtime_error("the data directory " + dir + " is not private: " + why);
    return dir;
}

}  // namespace settings
