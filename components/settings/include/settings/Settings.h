#pragma once
// Settings of the suite's components, read from the environment. The connection manager reads
// its own once, when it starts; nothing reads a setting per exchange.
//
//   ZEDUDUZA_DATA        data directory (default $XDG_DATA_HOME/zeduduza or ~/.local/share/zeduduza)
//   ZEDUDUZA_PORT        serial device of the handset
//   ZEDUDUZA_BAUD        line speed (default 115200)
//   ZEDUDUZA_TIMEOUT_MS  upper bound for one reply, shortening the connection manager's own
//   ZEDUDUZA_START_TIMEOUT_MS  bound for the first exchanges of a start (default 3000)
//   ZEDUDUZA_TRACE       file that receives a trace of every command and reply ("-" for stderr)
//   ZEDUDUZA_MODEL, ZEDUDUZA_SERIAL   the handset's identity, instead of asking the handset
//   ZEDUDUZA_PROFILE     JSON file of capability records that override the built-in ones

#include <optional>
#include <string>

namespace settings {

std::optional<std::string> Get(const char* name);
std::string GetOr(const char* name, const std::string& fallback);
long GetNumber(const char* name, long fallback);  // fallback when unset or not a number
// The whole number a setting holds, nullopt when unset; throws std::invalid_argument, naming
// the setting and its text, when it is set to anything else.
std::optional<long> GetNumberChecked(const char* name);

// The data directory, created (mode 0700) when missing. Throws std::runtime_error when it
// cannot be, or when none is set and neither XDG_DATA_HOME nor HOME says where it would be.
// The directory is made and checked once per path, not at every call.
std::string DataDirectory();

}  // namespace settings
