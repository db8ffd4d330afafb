#include "Stop.h"

#include "ExitCodes.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace agent {

namespace {

// The signal that asked for the stop; 0: none. Written by the handler, so lock-free.
constinit std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal) {
    // The first signal asks; the defaults are back for the next, which ends the agent at once.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGINT, &fallback, nullptr);
    sigaction(SIGTERM, &fallback, nullptr);
    int none = 0;
    g_stopSignal.compare_exchange_strong(none, signal);
    CM_RequestStop();
}

}  // namespace

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // The other signal waits while the handler runs: once it has run, that one ends the agent.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // Calls under way go on (a file being written, a read of standard input): the task looks
    // at the request at its own safe points, and the line's timeouts bound every wait.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return g_stopSignal.load() != 0 || CM_StopRequested(); }

int StopExit() { return g_stopSignal.load() == SIGTERM ? kExitTerminated : kExitInterrupted; }

void StopHere(std::string done, std::string next) { throw Stopped{std::move(done), std::move(next)}; }

int SayStopped(const Stopped& stop, zdz::Report& report) {
    std::fflush(stdout);
    report.Err("zeduduza-agent: stopped: " + stop.done + "; " + stop.next + "\n");
    return StopExit();
}

Stopped LoadStopped(const std::vector<std::string>& loaded) {
    if (loaded.empty()) return {"the mirror is as it was", "run the load again"};
    std::string done;
    for (const std::string& what : loaded) done += (done.empty() ? "" : ", ") + what;
    return {done + " loaded into the mirror, the rest of it as it was", "run the load again"};
}

std::function<bool(int)> WriteTally::Taking(const Options& options) {
    return [this, &options](int index) {
        if (!options.Takes(index)) return false;
        m_taken.insert(index);
        return true;
    };
}

Stopped WriteTally::Stop(const char* one, const char* many, const std::string& where, const std::string& rerun, bool resumes) const {
    if (m_recorded.empty()) return {std::string("no ") + one + " written; the mirror is whole", "run the write again"};
    std::string left;
    for (const int index : m_taken)
        if (!m_recorded.count(index)) left += (left.empty() ? "" : ",") + std::to_string(index);
    const std::size_t n = m_recorded.size();
    const std::string done = std::to_string(n) + " of " + std::to_string(std::max(n, m_taken.size())) + " " +
                             (m_taken.size() == 1 ? one : many) + " written to " + where + " and kept in the mirror";
    if (left.empty()) return {done, "nothing is left to write"};
    return {done, "the next `" + rerun + (resumes ? "" : " --only " + left) + "` completes it"};
}

}  // namespace agent
