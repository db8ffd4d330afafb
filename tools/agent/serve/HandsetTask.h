#pragma once
// The one handset task the page may run at a time, on a worker thread of its own: its progress
// and the lines it prints, as events a page reads while it runs or after it was reopened.

#include "CommandLine.h"  // the agent's Family.h, beside the emulator's of that name
#include "Printed.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace agent::serve {

class HandsetTask {
public:
    // What a task does: given the progress listener and the report that makes events of what
    // it reports as data, it runs and gives its exit code.
    using Work = std::function<int(const ProgressListener& progress, zdz::Report& report)>;

    HandsetTask() = default;
    ~HandsetTask();  // waits for a task still running
    HandsetTask(const HandsetTask&) = delete;
    HandsetTask& operator=(const HandsetTask&) = delete;

    // Starts work, called what ("load"), unless a task runs: then the words that say so
    // ("busy with the load started at 10:02"). The lines the task prints go to the events
    // and, as ever, to the agent's own standard output and error.
    std::optional<std::string> Start(const std::string& what, Work work);

    // What the page shows of the task running or last run: null when none ran.
    nlohmann::json State() const;
    // The events from number from on, waiting up to a while for one when there is none yet;
    // ended: the task's last event is among them (or none runs).
    std::vector<nlohmann::json> EventsFrom(std::size_t from, bool& ended) const;
    // Wakes every reader waiting for events: the server is stopping.
    void Release();
    // Waits for the task that runs (a stop asked for ends it at its next safe point).
    void Wait();
    // An event of the task's own, beside its progress and lines ({"type": "send", "state": "sent"}).
    void Tell(nlohmann::json event) { Add(std::move(event)); }
    // The busy words while a task runs; none when none does.
    std::optional<std::string> Busy() const;
    // Holds the library while a task runs: the tables are read between tasks only.
    std::timed_mutex& Library() { return m_library; }
    // An event of the task's own (a sync's plan as data), from the task's work; numbered as
    // the others.
    void Add(nlohmann::json event);

private:

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::timed_mutex m_library;
    std::thread m_worker;
    bool m_running = false;
    bool m_released = false;
    std::string m_what, m_started;  // the task and its start ("10:02")
    std::vector<nlohmann::json> m_events;
    std::optional<int> m_exit;
};

// A task's report: printed as the command line prints it, and each loss an event of its own
// ({"type": "loss", "entry": "Zoë Adler", "what": "note cut to 100 characters"}).
class TaskReport : public PrintedReport {
public:
    explicit TaskReport(HandsetTask& task) : m_task(task) {}
    void Loss(const std::string& entry, const std::string& what) override;

private:
    HandsetTask& m_task;
};

// What the page shows of the text a task printed: each whole line of pending handed to sink
// and taken out of it, a terminal bar's redraws (what comes before a CR) and empty lines left
// out; what follows the last line end stays pending.
using LineSink = std::function<void(const char* stream, const std::string& line)>;
void TakeLines(std::string& pending, const char* stream, const LineSink& sink);

// A report that prints as the command line's does and hands each line it printed to sink.
class LineReport : public PrintedReport {
public:
    explicit LineReport(LineSink sink) : m_sink(std::move(sink)) {}
    void Out(std::string_view text) override;
    void Err(std::string_view text) override;
    // Hands on what was printed after the last line end.
    void Finish();

private:
    LineSink m_sink;
    std::string m_out, m_err;
};

// The lines a task prints to standard output and error, caught while it runs: each line is
// handed to sink and written on to where it went before. One at a time, on the task's thread.
class OutputCapture {
public:
    using Sink = LineSink;
    explicit OutputCapture(Sink sink);
    ~OutputCapture();  // puts standard output and error back and hands on the last lines
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    bool Active() const { return m_active; }

private:
    void Pump();

    Sink m_sink;
    int m_savedOut = -1, m_savedErr = -1;
    int m_outRead = -1, m_errRead = -1;
    bool m_active = false;
    std::thread m_reader;
};

}  // namespace agent::serve
