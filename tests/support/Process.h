#pragma once
// The built programs as child processes: started with their own environment, waited for
// within a bound, killed when a test needs it.

#include "support/TempDir.h"  // ReadFile

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
public:
    // Starts program with args; env entries are set (or, with an empty value, unset) on top of
    // this process's environment. Output goes to the files given, input comes from the one
    // given (empty: /dev/null).
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {}, const std::string& out = "",
                 const std::string& err = "", const std::string& in = "");
    ~ChildProcess();  // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int Pid() const { return m_pid; }
    void Signal(int signal) const;
    // The exit status (128 + n for a signal n), or nothing when it did not end in time.
    std::optional<int> Wait(std::chrono::milliseconds limit);

private:
    int m_pid = -1;
    std::optional<int> m_status;
};

// Runs a program to its end (at most limit) and returns its exit status and what it printed.
struct RunResult {
    int status = -1;  // -1: it did not end in time and was killed
    std::string out, err;
};
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {},
              std::chrono::milliseconds limit = std::chrono::seconds(60));

// Waits until path exists (a pty link an emulator makes); false when it did not in time.
bool WaitForPath(const std::string& path, std::chrono::milliseconds limit);

// A Python script run on one argument by the system's own Python, the one Debian's python3-*
// packages install into (python3 on PATH may be another interpreter without them); nothing
// when the module the script needs is not installed.
std::optional<RunResult> RunPythonScript(const std::string& module, const std::string& script, const std::string& argument);

// A Perl script run on its arguments by the system's Perl; nothing when the module it needs
// (a Debian package's, such as Text::vCard) is not installed.
std::optional<RunResult> RunPerlScript(const std::string& module, const std::string& script, const std::vector<std::string>& arguments);

}  // namespace testing_support
