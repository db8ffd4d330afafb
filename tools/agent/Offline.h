#pragma once
// What the agent finds out without the handset: where the data directory is and whether it
// can be written, the handset last seen, and a scope in which the device setting is out of
// sight (list, import, export and the PC table's delete never ask the handset).

#include "Printed.h"

#include "settings/Settings.h"

#include <optional>
#include <string>

namespace agent {

// Where the settings will put the data directory, found without creating it: "" when
// nothing names it (no --data, ZEDUDUZA_DATA, XDG_DATA_HOME or HOME).
std::string DataDirectoryPath();

// The data directory, made when missing, and writable; false, said with the path and the
// reason, when it is not.
bool DataDirectoryUsable(zdz::Report& report = Printed());

// The data directory, when there is one, is the person's own (no other user owns it, no one
// else may write to it); false, said to report, when it is not. Nothing is created to find
// that out.
bool DataDirectoryPrivate(zdz::Report& report = Printed());

// A handset was seen when start-up remembered one (or its identity is given in the settings).
bool HandsetKnown();

class OfflineScope {
public:
    OfflineScope();
    ~OfflineScope();
    OfflineScope(const OfflineScope&) = delete;
    OfflineScope& operator=(const OfflineScope&) = delete;

private:
    std::optional<settings::Link> m_given;
};

}  // namespace agent
