#pragma once
// Ctrl-C and SIGTERM: the first asks the task to stop at its next safe point (between two
// exchanges with the handset, between two records of an import, before a file is renamed into
// place); the second ends the agent at once. A stopped task says in one line what it did and
// kept and how the next run completes it, and ends with 128 + the signal's number.

#include "CommandLine.h"
#include "Printed.h"

#include "platform/NClientDll.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace agent {

// Installs the handlers for SIGINT and SIGTERM; once, as the agent starts.
void InstallStopHandlers();

// Whether the person asked the agent to stop.
bool StopRequested();
// The exit code of a stopped run: 130 after SIGINT, 143 after SIGTERM.
int StopExit();

// Whether a connection manager's error is the stop asked for, not a link failure.
inline bool IsStop(const CConMgrError& error) { return error.m_dwErrCode == CM_ERR_STOPPED; }

// Ends a task at its safe point: what it did and kept and how the next run completes it
// ("2 of 5 contacts written and kept in the mirror; the next write ... completes it"). Thrown
// to where the run began, which ends the progress bar, says it once and exits StopExit().
struct Stopped {
    std::string done;  // what was done and kept
    std::string next;  // how the next run completes it
};
[[noreturn]] void StopHere(std::string done, std::string next);

// Says a stop ("zeduduza-agent: stopped: DONE; NEXT") on standard error; returns StopExit().
int SayStopped(const Stopped& stop, zdz::Report& report = Printed());

// Runs a workflow; the stop, when it reaches the workflow as the connection manager's error,
// ends the task with what words() says.
template <class Work, class Words>
decltype(auto) StopsAs(Work&& work, Words&& words) {
    try {
        return work();
    } catch (const CConMgrError& e) {
        if (!IsStop(e)) throw;
        throw Stopped(words());
    }
}

// A LOAD of the memories (or kinds) named, of which those in loaded are in the mirror.
Stopped LoadStopped(const std::vector<std::string>& loaded);

// What a WRITE has done, for its stopped line: the PC table's entries it took, and those it
// wrote that the mirror recorded.
class WriteTally {
public:
    // The entries the options take (all, or --only's), each one taken noted.
    std::function<bool(int)> Taking(const Options& options);
    void Recorded(int pcIndex) { m_recorded.insert(pcIndex); }
    // "2 of 5 items written to the handset and kept in the mirror; the next `organiser write
    // --only 4,9,12` completes it"; rerun is the write's own command. resumes: the write keeps
    // records of its writes, so that rerun alone writes none twice.
    Stopped Stop(const char* one, const char* many, const std::string& where, const std::string& rerun, bool resumes = false) const;

private:
    std::set<int> m_taken, m_recorded;
};

}  // namespace agent
