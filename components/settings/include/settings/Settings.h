#pragma once
// Settings of the suite's components: those of the link to the handset as one value (Link),
// which a program can give from its command line, and the others read from the environment.
// The connection manager takes the link's once, when it starts; nothing reads a setting per
// exchange.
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

// The link to the handset, as the connection manager and the identification take it.
struct Link {
    std::optional<std::string> port;    // ZEDUDUZA_PORT, --port; "" for none whatever the environment says
    std::optional<long> baud;           // ZEDUDUZA_BAUD, --baud
    std::optional<long> timeoutMs;      // ZEDUDUZA_TIMEOUT_MS, --timeout-ms: the most one reply may take
    std::optional<long> startTimeoutMs; // ZEDUDUZA_START_TIMEOUT_MS
    std::optional<std::string> trace;   // ZEDUDUZA_TRACE
    std::optional<std::string> model, serial;  // ZEDUDUZA_MODEL, ZEDUDUZA_SERIAL

    static constexpr long kDefaultBaud = 115200;
    static constexpr long kDefaultStartTimeoutMs = 3000;
    long Baud() const { return baud.value_or(kDefaultBaud); }
    long StartTimeoutMs() const { return startTimeoutMs.value_or(kDefaultStartTimeoutMs); }
    // The device, nullopt when none is set.
    std::optional<std::string> Device() const { return port && !port->empty() ? port : std::nullopt; }
};

// The line speeds a link can run at (9600 to 921600).
bool IsLineSpeed(long baud);

// given, with every field it leaves empty taken from the environment: the one place the
// environment's link settings are read. Throws std::invalid_argument, naming the variable, for
// a number that is not one, a negative reply bound or a start bound that is not positive.
Link LinkFromEnvironment(Link given = {});

// The link settings a program gives from its command line, for every later CurrentLink of this
// process; nullopt goes back to the environment alone.
void UseLink(std::optional<Link> given);
std::optional<Link> GivenLink();
// The settings of the link for a start: LinkFromEnvironment(what UseLink gave).
Link CurrentLink();
// The link's device alone, for messages: the given one, else ZEDUDUZA_PORT; no number is read.
std::optional<std::string> Port();

std::optional<std::string> Get(const char* name);
std::string GetOr(const char* name, const std::string& fallback);
long GetNumber(const char* name, long fallback);  // fallback when unset or not a number
// The whole number a setting holds, nullopt when unset; throws std::invalid_argument, naming
// the setting and its text, when it is set to anything else.
std::optional<long> GetNumberChecked(const char* name);

// The data directory, created (mode 0700) when missing. Throws std::runtime_error when it
// cannot be, when it belongs to another user or others may write to it, or when none is set
// and neither XDG_DATA_HOME nor HOME says where it would be.
// The directory is made and checked once per path, not at every call.
std::string DataDirectory();

}  // namespace settings
