#pragma once
// The sample agent: an application object over the library, its window and its tasks.

#include "CommandLine.h"
#include "Family.h"
#include "Printed.h"
#include "Stop.h"

#include "app/BaseApp.h"
#include "record/Outcome.h"
#include "framework/Window.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace agent {

// A bar on the terminal, driven by the progress messages the agent's window receives.
class Progress {
public:
    void Range(long total);
    void Step(long done);
    void Complete();

private:
    long m_total = 0;
    bool m_shown = false;
};

class AgentApp : public CBaseApp {
public:
    AgentApp(const Family& family, Options options);
    int InitInstance() override;
    int Run() override;
    // The PC table's part of an operation (the friendly delete --mem pc) without start-up:
    // only the family's PC table is opened, and the handset is never asked.
    int RunOnPcTable(EOperationType operation, const std::string& switchLine);

    // The window that receives the progress messages, as "/WND:" gives it.
    HWND Window() const { return m_window.GetSafeHwnd(); }

    // Progress messages to the agent's own window.
    void SendRange(long total) { SendMessageW(m_hCallerWnd, m_uMsgRange, 0, total); }
    void SendStep(long done) { SendMessageW(m_hCallerWnd, m_uMsgStep, 0, done); }
    void SendComplete() { SendMessageW(m_hCallerWnd, m_uMsgComplete, 0, 0); }

    const Options& GetOptions() const { return m_options; }
    const Family& GetFamily() const { return *m_family; }

    // What Run does after start-up instead of the command line's one operation: the steps of
    // a backup or a restore, each through RunStep.
    void SetWork(std::function<int(AgentApp&)> work) { m_work = std::move(work); }
    // One operation of a family in this run, as its own command line would ask it: the
    // family's tables opened and its start-up steps run the first time it is asked.
    int RunStep(const Request& step);
    // Start-up stopped at the person's request (said already): the run ends with StopExit().
    bool StoppedAtStart() const { return m_stoppedAtStart; }
    // Also tells the progress to listener (the page's bar), beside the terminal's bar.
    void ListenProgress(ProgressListener listener) { m_listener = std::move(listener); }
    // Where the task's words go: printed, unless the task was given a report of its own.
    zdz::Report& Words() const { return *m_report; }
    void SetReport(zdz::Report& report) { m_report = &report; }

private:
    // The family's registered operation that the command line names.
    int RunOperation();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ReportStartFailure() const;
    // What a task that says nothing of its own tells when stopped.
    Stopped StoppedBetweenExchanges() const;

    const Family* m_family;
    Options m_options;
    std::function<int(AgentApp&)> m_work;
    std::set<EPhoneEditorType> m_started;  // the families whose start-up steps ran
    Progress m_progress;
    ProgressListener m_listener;
    zdz::Report* m_report = &Printed();
    long m_total = 0;
    LPARAM m_lastCode = 0;  // a negative "VLComnStep" code start-up sent
    bool m_stoppedAtStart = false;
    framework::MessageWindow m_window;
};

// A workflow's progress to the agent's window (the bar on a terminal), its notes to standard
// error, each on a line of its own after the bar.
class AgentObserver : public zdz::Observer {
public:
    explicit AgentObserver(AgentApp& app) : m_app(app) {}
    void Range(long total) override { m_app.SendRange(total); }
    void Step(long done) override { m_app.SendStep(done); }
    void Complete() override { m_app.SendComplete(); }
    void Warning(const std::string& text) override { std::fprintf(stderr, "\nzeduduza-agent: %s\n", text.c_str()); }

private:
    AgentApp& m_app;
};

}  // namespace agent
