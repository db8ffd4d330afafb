#include "Offline.h"

#include "platform/VLComn.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>

namespace agent {

// Where the settings will put the data directory, found without creating it: "" when
// nothing names it (no --data, ZEDUDUZA_DATA, XDG_DATA_HOME or HOME).
std::string DataDirectoryPath() {
    if (const auto data = settings::Get("ZEDUDUZA_DATA")) return *data;
    if (const auto xdg = settings::Get("XDG_DATA_HOME")) return *xdg + "/zeduduza";
    if (const auto home = settings::Get("HOME")) return *home + "/.local/share/zeduduza";
    return "";
}

// list, import, export and the PC table's delete never ask the handset: the device setting is
// out of sight while they run.
OfflineScope::OfflineScope() : m_given(settings::GivenLink()) {
    settings::Link offline = m_given.value_or(settings::Link{});
    offline.port = "";  // no device, whatever the environment says
    settings::UseLink(offline);
}

OfflineScope::~OfflineScope() { settings::UseLink(m_given); }

// A handset was seen when start-up remembered one (or its identity is given in the settings).
// Without a data directory none was, and nothing is created to find that out.
bool HandsetKnown() {
    struct stat st {};
    if (::stat(DataDirectoryPath().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // In a run that started up (a backup, a restore) it is the handset on the link.
    if (CurrentPhone().IsOnline()) return !CurrentPhone().GetModel().IsEmpty();
    CurrentPhone().Reset();
    bool online = false;
    CurrentPhone().GetPhoneInfo(online, nullptr);
    return !CurrentPhone().GetModel().IsEmpty();
}

bool DataDirectoryPrivate(zdz::Report& report) {
    struct stat st {};
    if (::stat(DataDirectoryPath().c_str(), &st) != 0) return true;
    try {
        settings::DataDirectory();  // there already: it makes nothing, and refuses one others could change
    } catch (const std::exception& e) {
        report.Err(std::string("zeduduza-agent: ") + e.what() + "\n");
        return false;
    }
    return true;
}

// The data directory, made when missing, and writable: found before a task that writes into
// it begins, so that a directory the agent cannot use stops it before the port is opened or
// the input is read, with the path and the reason.
bool DataDirectoryUsable(zdz::Report& report) {
    std::string directory;
    try {
        directory = settings::DataDirectory();
    } catch (const std::exception& e) {
        report.Err(std::string("zeduduza-agent: ") + e.what() + "\n");
        return false;
    }
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        report.Err("zeduduza-agent: cannot write to the data directory " + directory + ": " + std::strerror(errno) + "\n");
        return false;
    }
    return true;
}

}  // namespace agent
