/*
 * Runs the agent's task over the handset library and turns its end into an exit code. InitInstance
 * has progress messages sent to the agent's own window unless the command line names another, so
 * OnMessage gets both the counts that drive the bar and the listener, and the negative codes
 * ReportStartFailure later explains. After start-up, Run carries out either the work given to
 * SetWork, which may call RunStep for several families, or the single operation named on the
 * command line. RunOnPcTable goes to Run without start-up.
 */
#include "AgentApp.h"
#include "ExitCodes.h"
#include "Stop.h"

#include "conmgr/Transport.h"
#include "settings/Settings.h"

#include <cctype>
#include <cstdio>
#include <unistd.h>

namespace agent {

namespace {

// The handset's notes (a profile file ignored) go to standard error, whichever task asked for
// the handset: set before main, as the program is loaded.
const struct ShowPhoneNotices {
    ShowPhoneNotices() {
        SetPhoneNotices([](const std::string& text) { std::fprintf(stderr, "zeduduza: %s\n", text.c_str()); });
    }
} kShowPhoneNotices;

}  // namespace

void Progress::Range(long total) {
    m_total = total;
    // With standard error redirected to a file or pipe no bar is drawn, as Step and Complete both
    // test this flag.
    m_shown = ::isatty(STDERR_FILENO) == 1;
    Step(0);
}

void Progress::Step(long done) {
    // The test of the total also keeps the division below from dividing by zero.
    if (!m_shown || m_total <= 0) return;
    constexpr int kWidth = 40;
    // 25 of 200 gives 25 * 40 / 200 = 5 marks and 35 spaces. A count past the total is held at 40,
    // or the padding width would go negative.
    const long filled = done >= m_total ? kWidth : done * kWidth / m_total;
    std::fprintf(stderr, "\r[%.*s%*s] %ld/%ld", static_cast<int>(filled), "########################################",
                 static_cast<int>(kWidth - filled), "", done, m_total);
    std::fflush(stderr);
}

void Progress::Complete() {
    // Clearing the flag makes a second call print nothing, so Run can call this on a stop whether
    // or not the bar has already ended.
    if (m_shown) std::fputs("\n", stderr);
    m_shown = false;
}

AgentApp::AgentApp(const Family& family, Options options)
    : m_family(&family), m_options(std::move(options)),
      m_window([this](UINT m, WPARAM w, LPARAM l) { return OnMessage(m, w, l); }) {
    m_eEditorType = family.editor;
}

LRESULT AgentApp::OnMessage(UINT message, WPARAM, LPARAM lParam) {
    if (message == m_uMsgRange) {
        m_total = static_cast<long>(lParam);
        m_progress.Range(m_total);
        if (m_listener) m_listener(ProgressEvent::Range, 0, m_total);
    } else if (message == m_uMsgStep && lParam < 0) {
        // The latest code wins, and neither the bar nor the listener sees it.
        m_lastCode = lParam;
    } else if (message == m_uMsgStep) {
        m_progress.Step(static_cast<long>(lParam));
        if (m_listener) m_listener(ProgressEvent::Step, static_cast<long>(lParam), m_total);
    } else if (message == m_uMsgComplete) {
        m_progress.Complete();
        if (m_listener) m_listener(ProgressEvent::Complete, m_total, m_total);
    }
    return 0;
}

int AgentApp::InitInstance() {
    // Progress goes to our own window unless the caller named one.
    CString line(m_strCmdLine);
    // Only this copy is put in capitals for the search; the command line itself keeps its case.
    line.MakeUpper();
    if (line.Find(L"/WND:") < 0) {
        CString wnd;
        wnd.Format(L" /WND:%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(Window())));
        m_strCmdLine += wnd;
    }
    if (CBaseApp::InitInstance()) {
        std::printf("handset %s in PC-sync mode\n", ToUtf8(CurrentPhone().GetModel().str()).c_str());
        return 1;
    }
    // Asked before the failure report, so that a requested stop is not described as a link error.
    // Both return 0; m_stoppedAtStart tells them apart.
    if (StopRequested()) {
        m_stoppedAtStart = true;
        SayStopped({"nothing done, the handset was still starting up", "run it again"});
        return 0;
    }
    ReportStartFailure();
    return 0;
}

void AgentApp::ReportStartFailure() const {
    const std::string device = settings::Port().value_or("(no device set)");
    const std::string reason = ToUtf8(conmgr::LastErrorText());
    switch (m_lastCode) {
    case START_STEP_MENU:
        std::fputs("zeduduza-agent: the handset is showing a menu; leave the menu on the handset and try again\n", stderr);
        return;
    case START_STEP_NO_DEVICE:
        std::fprintf(stderr, "zeduduza-agent: no handset at %s: %s\n", device.c_str(), reason.c_str());
        return;
    case START_STEP_TIMEOUT:
        std::fprintf(stderr, "zeduduza-agent: the handset at %s does not answer: %s\n", device.c_str(), reason.c_str());
        return;
    default:
        if (!reason.empty()) std::fprintf(stderr, "zeduduza-agent: link error on %s: %s\n", device.c_str(), reason.c_str());
        else std::fputs("zeduduza-agent: the handset refused PC-sync mode (locked, or it answered with an error)\n", stderr);
    }
}

// The switch line must hold "/OP:" in capitals, or Run returns kExitDone with nothing done. The
// result and error text start out as a failure, so EDITOR_NONE, which opens nothing, ends in the
// error branch.
int AgentApp::RunOnPcTable(EOperationType operation, const std::string& switchLine) {
    m_strCmdLine = CString(FromUtf8(switchLine));
    m_eOperation = operation;
    m_eTarget = TARGET_PC;
    long hr = E_FAIL;
    std::string error = "the agent has no PC table";
    const auto open = [&](auto& table) {
        hr = table.OpenPC();
        error = table.GetRowset().LastError();
    };
    switch (m_eEditorType) {
    case EDITOR_PHONEBOOK: open(m_PCPbo); break;
    case EDITOR_ORGANISER: open(m_PCOrg); break;
    case EDITOR_MESSAGE: open(m_PCSms); break;
    case EDITOR_NONE: break;
    }
    if (hr != S_OK) {
        Words().Err("zeduduza-agent: cannot open the PC table: " + error + "\n");
        return kExitFailed;
    }
    return Run();
}

int AgentApp::RunStep(const Request& step) {
    m_family = step.family;
    m_options = step.options;
    // Parts the step leaves out go back to these defaults, so nothing carries over from the step
    // before.
    m_eOperation = step.operation.value_or(OP_LOAD);
    m_eTarget = step.memory.value_or(TARGET_NONE);
    m_eSmsBox = step.box.value_or(SMSBOX_INBOX);
    m_strCmdLine = CString(FromUtf8(step.SwitchLine()));
    m_strCmdLine.MakeUpper();
    // Start-up ran the first family's steps; each other family's run here once.
    m_started.insert(m_eEditorType);
    if (m_started.insert(m_family->editor).second) StartFamily(m_family->editor);
    // Changed only after the inserts above: on the first step it still names the family that
    // start-up ran, which must be recorded before it is overwritten.
    m_eEditorType = m_family->editor;
    return RunOperation();
}

int AgentApp::RunOperation() {
    const FamilyOperation* operation = m_family->Find(m_eOperation);
    // An operation registered without a function to run is answered like an unknown one, with the
    // usage exit code.
    if (operation && operation->run) return operation->run(*this);
    std::string words;
    for (const FamilyOperation& o : m_family->operations)
        words += std::string(words.empty() ? "" : ", ") + OperationWord(o.operation);
    if (words.empty()) Words().Err(std::string("zeduduza-agent: the ") + m_family->name + " agent has no operations yet\n");
    else Words().Err(std::string("zeduduza-agent: the ") + m_family->name + " agent does " + words + "\n");
    return kExitUsage;
}

Stopped AgentApp::StoppedBetweenExchanges() const {
    std::string rerun = std::string(m_family->name) + " ";
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (const char* c = OperationWord(m_eOperation); *c; ++c) rerun += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return {"between two exchanges with the handset; every table is whole and holds what the handset confirmed",
            "the next " + rerun + " completes it"};
}

int AgentApp::Run() {
    try {
        // Start-up alone: the handset is in PC-sync mode and stays so.
        if (m_strCmdLine.Find(L"/OP:") < 0) return kExitDone;
        const int code = m_work ? m_work(*this) : RunOperation();
        // A stop the work took for a failure (a step that caught the link's error) still ends
        // as a stop; work that ended before its next safe point is done.
        if (code != kExitDone && StopRequested()) throw StoppedBetweenExchanges();
        return code;
    } catch (const Stopped& stop) {
        // Ends the bar's line first, so the words about the stop begin on a line of their own.
        m_progress.Complete();
        return SayStopped(stop, Words());
    } catch (const CConMgrError& e) {
        // A stop can also surface as a link error; it is then reported as a stop between
        // exchanges, not as a failure.
        if (IsStop(e)) {
            m_progress.Complete();
            return SayStopped(StoppedBetweenExchanges(), Words());
        }
        Words().Err("\nzeduduza-agent: link error on " + settings::Port().value_or("?") + ": " + ToUtf8(e.m_szErrDesc) + "\n");
        return kExitFailed;
    }
}

}  // namespace agent
