#pragma once
// The sample agent: an application object over the library, its window and its tasks.

#include "app/BaseApp.h"
#include "framework/Window.h"

#include <optional>
#include <string>

namespace agent {

struct Options {
    std::optional<int> index;      // --index: the entry to delete
    bool all = false;              // --all: every entry of the PC table
    bool skipDuplicates = false;   // --skip-duplicates: WRITE skips contacts the mirror holds
    std::string table = "mirror";  // --table: mirror, mirror2 or pc (list)
    std::string input = "-";       // import: the file of JSON lines ("-": standard input)
    std::string task;              // "" (the /OP: operation), "list" or "import"
};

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
    AgentApp(EPhoneEditorType editor, Options options);
    int InitInstance() override;
    int Run() override;

    // The window that receives the progress messages, as "/WND:" gives it.
    HWND Window() const { return m_window.GetSafeHwnd(); }

    // Progress messages to the agent's own window.
    void SendRange(long total) { SendMessageW(m_hCallerWnd, m_uMsgRange, 0, total); }
    void SendStep(long done) { SendMessageW(m_hCallerWnd, m_uMsgStep, 0, done); }
    void SendComplete() { SendMessageW(m_hCallerWnd, m_uMsgComplete, 0, 0); }

    const Options& GetOptions() const { return m_options; }

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ReportStartFailure() const;

    Options m_options;
    Progress m_progress;
    LPARAM m_lastCode = 0;  // a negative "VLComnStep" code start-up sent
    framework::MessageWindow m_window;
};

// The phonebook tasks; each returns the exit code and says what happened.
int RunPhonebook(AgentApp& app);
int ListPhonebook(const Options& options);
int ImportPhonebook(const Options& options);

}  // namespace agent
