#pragma once
// Settings of the suite's components, read from the environment each time they are asked.
//
//   ZEDUDUZA_DATA        data directory (default $XDG_DATA_HOME/zeduduza or ~/.local/share/zeduduza)
//   ZEDUDUZA_PORT        serial device of the handset
//   ZEDUDUZA_BAUD        line speed (default 115200)
//   ZEDUDUZA_TIMEOUT_MS  upper bound for one reply, shortening the connection manager's own
//   ZEDUDUZA_TRACE       file that receives a trace of every command and reply ("-" for stderr)
//   ZEDUDUZA_MODEL, ZEDUDUZA_SERIAL   the handset's identity, instead of asking the handset
//   ZEDUDUZA_PROFILE     JSON file of capability records that override the built-in ones

#include <optional>
#include <string>

namespace settings {

std::optional<std::string> Get(const char* name);
std::string GetOr(const char* name, const std::string& fallback);
long GetNumber(const char* name, long fallback);  // fallback when unset or not a number

// The data directory, created (mode 0700) when missing. Throws std::runtime_error when it cannot be.
std::string DataDirectory();

}  // namespace settings
