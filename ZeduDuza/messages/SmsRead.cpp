// The message memory's counts and reading one position of a box.

#include "messages/MessagesSession.h"
#include "link/Exchange.h"
#include "messages/SmsWire.h"

bool zdz::MessagesSession::ReadSmsInfo(SSmsInfo& info) {
    // ParseInfo fills the slots one by one, so each parse starts from the caller's counts, not
    // from a broken answer's leftovers.
    const SSmsInfo before = info;
    m_app.m_eLastRead = zdz::AskRead(zdz::sms::InfoCommand(), [&](const zdz::Reply& reply) {
        info = before;
        return zdz::sms::ParseInfo(reply.Text(), info);
    });
    // Only a refusal is false; a broken answer says so in m_app.m_eLastRead.
    return m_app.m_eLastRead != zdz::ReadOutcome::Refused;
}

bool zdz::MessagesSession::ReadSms(CSmsItem& item) {
    // The key survives, so class and index still name the position to read; old recipients must
    // go, as the parser skips empty number fields.
    item.InitMembers();
    const auto command = zdz::sms::ReadCommand(item.Class(), item.Index());
    // A class outside the three boxes, such as MSGCLASS_ANY, has no read command, so the handset
    // is not asked.
    if (!command) {
        m_app.m_eLastRead = zdz::ReadOutcome::Unreadable;
        return false;
    }
    const CSmsItem asked = item;
    m_app.m_eLastRead = m_smsEmptyForm.Resolve(zdz::AskRead(*command, [&](const zdz::Reply& reply) {
        item = asked;
        return zdz::sms::ParseReadReply(item, reply.Text());
    }));
    return m_app.m_eLastRead == zdz::ReadOutcome::Entry;
}

// Clears nothing first: the caller sets the class and index the reply must match, and earlier
// recipients stay where its fields are empty.
int zdz::MessagesSession::ParseSMS(CSmsItem& item, const wchar_t* reply) {
    m_app.m_eLastRead = m_smsEmptyForm.Resolve(zdz::sms::ParseReadReply(item, reply));
    return m_app.m_eLastRead == zdz::ReadOutcome::Entry ? 1 : 0;
}

bool zdz::MessagesSession::ReadSendingSms(CSmsItem&, int, int) { return true; }
