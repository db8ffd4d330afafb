// The message memory's counts and reading one position of a box.

#include "app/BaseApp.h"
#include "link/Exchange.h"
#include "messages/SmsWire.h"

bool CBaseApp::ReadSmsInfo(SSmsInfo& info) {
    const SSmsInfo before = info;
    m_eLastRead = zdz::AskRead(zdz::sms::InfoCommand(), [&](const zdz::Reply& reply) {
        info = before;
        return zdz::sms::ParseInfo(reply.Text(), info);
    });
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
    const CSmsItem asked = item;
    m_eLastRead = m_smsEmptyForm.Resolve(zdz::AskRead(*command, [&](const zdz::Reply& reply) {
        item = asked;
        return zdz::sms::ParseReadReply(item, reply.Text());
    }));
    return m_eLastRead == zdz::ReadOutcome::Entry;
}

int CBaseApp::ParseSMS(CSmsItem& item, const wchar_t* reply) {
    m_eLastRead = m_smsEmptyForm.Resolve(zdz::sms::ParseReadReply(item, reply));
    return m_eLastRead == zdz::ReadOutcome::Entry ? 1 : 0;
}

bool CBaseApp::ReadSendingSms(CSmsItem&, int, int) { return true; }
