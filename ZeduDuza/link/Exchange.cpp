#include "link/Exchange.h"

#include "link/Completion.h"
#include "platform/NClientDll.h"

#include <cwchar>
#include <optional>

namespace zdz {

namespace {

// The buffer of the last reply dropped on this thread, kept for the next one.
thread_local std::unique_ptr<wchar_t[]> t_spare;

// The port argument every exchange passes.
constexpr int kPort = -1;

}  // namespace

Reply::Reply() : m_text(t_spare ? std::move(t_spare) : std::make_unique_for_overwrite<wchar_t[]>(CM_RESPONSE_CHARS)) {
    m_text[0] = L'\0';
}

Reply::~Reply() {
    if (m_text && !t_spare) t_spare = std::move(m_text);
}

bool Reply::IsError() const { return IsErrorAnswer(Text()); }

bool Reply::IsFull() const { return std::wcslen(Text()) + 1 >= CM_RESPONSE_CHARS; }

Reply Exchange(const wchar_t* command) {
    Reply reply;
    DWORD received = 0;
    int status = 0;
    CM_Send(command, reply.Buffer(), &received, &status, kPort, 1, 10, 2, 0);
    return reply;
}

Reply Exchange(const CString& command) { return Exchange(command.GetString()); }

StopHold::StopHold() { CM_HoldStop(); }

StopHold::~StopHold() { CM_ReleaseStop(); }

void Resync() {
    if (!CM_Resync(kPort)) throw CConMgrError(CM_ERR_OUT_OF_STEP, L"the handset's replies do not keep step with the commands");
}

namespace {

// One ask: the judge's verdict, or nullopt when no reply came in time.
std::optional<ReadOutcome> AskOnce(const CString& command, ReplyJudge& judge, bool lastTry) {
    try {
        const Reply reply = Exchange(command);
        ReadOutcome outcome = judge(reply);
        if (reply.IsFull()) return ReadOutcome::Truncated;
        // "OK" alone can be a stray line ahead of the real reply: then more bytes follow at once.
        if (outcome != ReadOutcome::Unreadable && IsOkAlone(reply.Text()) && CM_Settle(kPort) > 0)
            outcome = ReadOutcome::Unreadable;
        return outcome;
    } catch (const CConMgrError& e) {
        if (e.m_dwErrCode != CM_ERR_TIMEOUT || lastTry) throw;
        return std::nullopt;
    }
}

}  // namespace

ReadOutcome AskRead(const CString& command, ReplyJudge& judge) {
    const auto first = AskOnce(command, judge, false);
    if (first && *first != ReadOutcome::Unreadable) return *first;
    Resync();
    const auto second = AskOnce(command, judge, true);
    if (second && *second == ReadOutcome::Unreadable) Resync();  // the next command starts in step
    return second.value_or(ReadOutcome::Unreadable);
}

ReadOutcome Judged(const Reply& reply, bool answered) {
    if (answered) return ReadOutcome::Entry;
    return reply.IsError() ? ReadOutcome::Refused : ReadOutcome::Unreadable;
}

ReadOutcome AskSelection(const CString& command) {
    return AskRead(command, [](const Reply& reply) { return Judged(reply, IsOkAlone(reply.Text())); });
}

ChangeAnswer AskChange(const CString& command) {
    try {
        const Reply reply = Exchange(command);
        if (IsOkAlone(reply.Text())) return ChangeAnswer::Done;
        if (reply.IsError()) return ChangeAnswer::Refused;
    } catch (const CConMgrError& e) {
        if (e.m_dwErrCode != CM_ERR_TIMEOUT) throw;
    }
    Resync();
    return ChangeAnswer::Unknown;
}

}  // namespace zdz
