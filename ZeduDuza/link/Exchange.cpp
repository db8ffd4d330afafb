#include "link/Exchange.h"

#include "link/Completion.h"
#include "platform/NClientDll.h"

namespace zdz {

Reply::Reply() : m_text(std::make_unique_for_overwrite<wchar_t[]>(CM_RESPONSE_CHARS)) { m_text[0] = L'\0'; }

bool Reply::IsError() const { return IsErrorAnswer(Text()); }

Reply Exchange(const CString& command) {
    Reply reply;
    DWORD received = 0;
    int status = 0;
    CM_Send(command, reply.Buffer(), &received, &status, -1, 1, 10, 2, 0);
    return reply;
}

}  // namespace zdz
