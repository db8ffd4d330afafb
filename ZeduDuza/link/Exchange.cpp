#include "link/Exchange.h"

#include "link/Completion.h"
#include "platform/NClientDll.h"

namespace zdz {

namespace {

// The buffer of the last reply dropped on this thread, kept for the next one.
thread_local std::unique_ptr<wchar_t[]> t_spare;

}  // namespace

Reply::Reply() : m_text(t_spare ? std::move(t_spare) : std::make_unique_for_overwrite<wchar_t[]>(CM_RESPONSE_CHARS)) {
    m_text[0] = L'\0';
}

Reply::~Reply() {
    if (m_text && !t_spare) t_spare = std::move(m_text);
}

bool Reply::IsError() const { return IsErrorAnswer(Text()); }

Reply Exchange(const wchar_t* command) {
    Reply reply;
    DWORD received = 0;
    int status = 0;
    CM_Send(command, reply.Buffer(), &received, &status, -1, 1, 10, 2, 0);
    return reply;
}

Reply Exchange(const CString& command) { return Exchange(command.GetString()); }

}  // namespace zdz
