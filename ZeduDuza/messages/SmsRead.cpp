// The message memory's counts and reading one position of a box.

#include "app/BaseApp.h"
#include "link/Exchange.h"
#include "messages/SmsWire.h"

#include <cwchar>

namespace {

// A reply that filled the whole buffer was cut by it: what was read may be short.
bool FilledTheBuffer(const zdz::Reply& reply) { return std::wcslen(reply.Text()) + 1 >= CM_RESPONSE_CHARS; }

}  // namespace

bool CBaseApp::ReadSmsInfo(SSmsInfo& info) {
    const zdz::Reply reply = zdz::Exchange(zdz::sms::InfoCommand());
    m_eLastRead = zdz::sms::ParseInfo(reply.Text(), info);
    if (FilledTheBuffer(reply)) m_eLastRead = zdz::ReadOutcome::Truncated;
    // Only a refusal is false; a broken answer says so in m_eLastRead.
    return m_eLastRead != zdz::ReadOutcome::Refused;
}

bool CBaseApp::ReadSms(CSmsItem& item) {
    item.InitMembers();
    const auto command = zdz::sms::ReadCommand(item.Class(), item.Index());
    if (!command) {
        m_eLastRead = zdz::ReadOutcome::Unreadable;
        return false;
    }
    const zdz::Reply reply = zdz::Exchange(*command);
    const bool read = ParseSMS(item, reply.Text()) != 0;
    if (FilledTheBuffer(reply)) {
        m_eLastRead = zdz::ReadOutcome::Truncated;
        return false;
    }
    return read;
}

int CBaseApp::ParseSMS(CSmsItem& item, const wchar_t* reply) {
    m_eLastRead = zdz::sms::ParseReadReply(item, reply);
    return m_eLastRead == zdz::ReadOutcome::Entry ? 1 : 0;
}

bool CBaseApp::ReadSendingSms(CSmsItem&, int, int) { return true; }
